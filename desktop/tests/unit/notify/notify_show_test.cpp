// notify_show through the headless runner, against a private session bus.
#include <gtest/gtest.h>

#include "support/settings_env.h"
#include "support/update_rig.h"

namespace orvik {
namespace {

using nlohmann::json;
using test::request;
using test::UpdateRig;

// These tests send notify_show requests through a headless run and compare the reply with what the
// notification service on the private bus recorded and with the audit log. A shown notification
// leaves no audit line, one suppressed by the setting leaves exactly one, and a bus failure comes
// back as the error text. The rig owns the bus, the notifier and the home folder, so it has to
// outlive the run and the checks.
json notify(const std::string& title, const std::string& body) {
  return request("notify_show", {{"title", title}, {"body", body}});
}

TEST(NotifyShow, ShowsTitleAndBodyUnchanged) {
  UpdateRig rig;
  // A single space is not empty, so the second request must pass and arrive untrimmed.
  auto run = rig.run({notify("构建完成", "任务 #12 已通过"), notify(" ", " ")});
  ASSERT_EQ(run.replies().size(), 2u) << run.stderr_text;
  for (const auto& reply : run.replies()) EXPECT_EQ(reply, json({{"ok", nullptr}}));
  auto shown = rig.notifier->shown();
  ASSERT_EQ(shown.size(), 2u);
  // Sorting frees the checks from arrival order; " " sorts before the Chinese title because its
  // byte value is lower.
  std::sort(shown.begin(), shown.end(), [](auto& a, auto& b) { return a.summary < b.summary; });
  EXPECT_EQ(shown[0].summary, " ");
  EXPECT_EQ(shown[0].body, " ");
  EXPECT_EQ(shown[1].summary, "构建完成");
  EXPECT_EQ(shown[1].body, "任务 #12 已通过");
  EXPECT_EQ(shown[1].app_name, "orvik 桌面指挥台");
  EXPECT_TRUE(test::audit_lines(rig.home).empty());
}

TEST(NotifyShow, RefusesAnEmptyTitleOrBody) {
  UpdateRig rig;
  // One field is empty at a time, so either one alone must cause the refusal.
  auto run = rig.run({notify("", "正文"), notify("标题", "")});
  for (const auto& reply : run.replies()) EXPECT_EQ(reply, json({{"err", "ARGS_INVALID: title/body 必填"}}));
  EXPECT_EQ(run.replies().size(), 2u);
  EXPECT_TRUE(rig.notifier->shown().empty());
  EXPECT_TRUE(test::audit_lines(rig.home).empty());
}

TEST(NotifyShow, SwitchedOffShowsNothingAndAuditsOnce) {
  UpdateRig rig;
  {
    // Switched off during the run: the flag is read at each call.
    test::CmdSession session(rig.options());
    session.call(request("app_set_config", {{"patch", {{"notificationsEnabled", false}}}}));
    // The caller gets the same reply as for a shown notification; the difference appears just in
    // the audit log.
    EXPECT_EQ(session.call(notify("标题", "正文")), json({{"ok", nullptr}}));
  }
  EXPECT_TRUE(rig.notifier->shown().empty());
  std::vector<json> summaries;
  // Lines of other kinds are filtered out, so the exact comparison below counts api_summary lines
  // alone.
  for (const auto& line : test::audit_lines(rig.home))
    if (line["kind"] == "api_summary") summaries.push_back(line["summary"]);
  EXPECT_EQ(summaries, std::vector<json>{"通知开关关闭，本次未发送系统通知"});
}

TEST(NotifyShow, FailsWithTheBusErrorTextUnchanged) {
  struct Case {
    std::string name;
    std::optional<std::string> refusal;  // nothing: no service on the bus
    std::string error;
  };
  const Case cases[] = {
      {"service refuses", "no display to show it on",
       "GDBus.Error:org.freedesktop.DBus.Error.Failed: no display to show it on"},
      {"no service", std::nullopt,
       "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name org.freedesktop.Notifications was not provided "
       "by any .service files"},
  };
  for (const auto& c : cases) {
    UpdateRig rig;
    // The rig's own notifier has to go first. The refusing case then puts one back on the same
    // bus, and the other case leaves the service name without an owner.
    rig.notifier.reset();
    if (c.refusal) rig.notifier.emplace(rig.bus.address(), c.refusal);
    auto run = rig.run({notify("标题", "正文")});
    ASSERT_EQ(run.replies().size(), 1u) << c.name << run.stderr_text;
    EXPECT_EQ(run.replies()[0], json({{"err", c.error}})) << c.name;
  }
}

TEST(NotifyShow, FailsWithoutASessionBus) {
  UpdateRig rig;
  auto options = rig.options();
  // Nothing creates this socket path, so connecting fails before any message is sent.
  options.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (rig.home.root() / "no-bus").string();
  auto run = test::run_cmd({notify("标题", "正文")}, options);
  ASSERT_EQ(run.replies().size(), 1u);
  EXPECT_EQ(run.replies()[0], json({{"err", "Could not connect: No such file or directory"}}));  // GIO's own text
}

}  // namespace
}  // namespace orvik
