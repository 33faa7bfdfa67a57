// update_check through the headless runner against a loopback update server.
#include <gtest/gtest.h>

#include "support/app_version.h"
#include "support/settings_env.h"
#include "support/update_rig.h"

namespace orvik {
namespace {

using nlohmann::json;
using test::Answer;
using test::kAppVersion;
using test::release_after;
using test::request;
using test::UpdateRig;
using test::VersionStep;

const std::string kPackage = "#!/bin/sh\nexit 0\n";
// Replies are compared as whole objects, so this also demands that no version or notes are given
// when there is no update.
const json kNoUpdate = {{"ok", {{"available", false}, {"current", kAppVersion}}}};
// The releases a server offers: the next minor and the next patch.
const std::string kNewer = release_after(VersionStep::minor);
const std::string kNextPatch = release_after(VersionStep::patch);
// Start of every failed check's error; the reason follows it directly.
const std::string kOffline = "OFFLINE: 更新检查失败: ";

// The default notes must equal those rig.manifest() writes, as the tests pass its manifests on
// unchanged.
json found(const std::string& version, const std::string& notes = "新版说明") {
  return {{"ok", {{"available", true}, {"current", kAppVersion}, {"notes", notes}, {"version", version}}}};
}

json check() { return request("update_check"); }

// One endpoint leaves nothing to fall back on, so each answer alone decides the reply.
TEST(UpdateCheck, JudgesTheReplyOfOneEndpoint) {
  UpdateRig rig;
  json without_notes = rig.manifest(kNewer, "/pkg", kPackage);
  // The reply must then carry empty notes, not leave the field out.
  without_notes.erase("notes");
  struct Case {
    std::string name;
    Answer answer;
    json reply;
  };
  // 203 is read like 200, while 404 and 500 share one message whatever their body says. An equal
  // version, with or without a v, is no update, and neither is a pre-release of the running one,
  // since it orders below the release.
  const Case cases[] = {
      {"204", Answer::reply(204), kNoUpdate},
      {"404",
       Answer::reply(404, "missing"),
       {{"err", kOffline + "Could not fetch a valid release JSON from the remote"}}},
      {"500", Answer::reply(500, "boom"), {{"err", kOffline + "Could not fetch a valid release JSON from the remote"}}},
      {"invalid manifest",
       Answer::json(200, {{"notes", "x"}}),
       {{"err", kOffline + "invalid release manifest: `version` is missing"}}},
      {"newer", Answer::json(200, rig.manifest(kNewer, "/pkg", kPackage)), found(kNewer)},
      {"newer, no notes", Answer::json(200, without_notes), found(kNewer, "")},
      {"newer under its alias, 203",
       Answer::reply(203, json{{"name", "v" + kNextPatch}, {"url", rig.url("/pkg")}, {"signature", "s"}}.dump()),
       {{"ok", {{"available", true}, {"current", kAppVersion}, {"notes", ""}, {"version", kNextPatch}}}}},
      {"same version", Answer::json(200, rig.manifest(kAppVersion, "/pkg", kPackage)), kNoUpdate},
      {"same version with v", Answer::json(200, rig.manifest("v" + kAppVersion, "/pkg", kPackage)), kNoUpdate},
      {"older", Answer::json(200, rig.manifest(test::release_before(), "/pkg", kPackage)), kNoUpdate},
      {"pre-release of the running version", Answer::json(200, rig.manifest(kAppVersion + "-rc.1", "/pkg", kPackage)),
       kNoUpdate},
      {"no entry for this platform",
       Answer::json(200, {{"version", kNewer},
                          {"platforms", {{"windows-x86_64", {{"url", rig.url("/p")}, {"signature", "s"}}}}}}),
       {{"err",
         kOffline + "None of the fallback platforms `linux-x86_64` were found in the response `platforms` object"}}},
      {"no url",
       Answer::json(200, {{"version", kNewer}, {"signature", "s"}}),
       {{"err", kOffline + "the `url` field was not set on the updater response"}}},
  };
  for (const auto& c : cases) {
    // A new server for each case, so that the single request counted below belongs to this case.
    test::FakeBackend server;
    server.on("/desktop/latest.json", c.answer);
    auto run =
        test::run_cmd({check()}, rig.options(std::vector<std::string>{server.base_url() + "/desktop/latest.json"}));
    ASSERT_EQ(run.replies().size(), 1u) << c.name << run.stderr_text;
    EXPECT_EQ(run.replies()[0], c.reply) << c.name;
    ASSERT_EQ(server.requests().size(), 1u) << c.name;
    EXPECT_EQ(server.requests()[0].header("Accept"), "application/json") << c.name;
    // The endpoint must not be sent an API key.
    EXPECT_EQ(server.requests()[0].header("X-API-Key"), std::nullopt) << c.name;
  }
}

// The reader's or transport's own text follows the prefix. Only its start is compared, and where
// the wording is left open the case gives just the prefix.
TEST(UpdateCheck, PassesOnTheTransportAndJsonReaderErrors) {
  UpdateRig rig;
  struct Case {
    std::string name;
    Answer answer;
    std::string error_start;
  };
  // The 129 nested arrays alone exceed the cap of 128. The dropped answer promises 400 bytes and
  // sends 16.
  const Case cases[] = {
      {"not JSON", Answer::reply(200, "<html>"), kOffline + "[json.exception.parse_error.101] parse error at line 1"},
      {"nested past the reader's cap",
       Answer::reply(200, R"({"version":)" + std::string(129, '[') + std::string(129, ']') + R"(,"url":"x"})"),
       kOffline + "nested deeper than 128 levels"},
      {"dropped midway", Answer::raw("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n{\"version\": \"0.7"), kOffline},
      {"too large", Answer::reply(200, std::string(2 * 1024 * 1024, ' ')), kOffline},
  };
  for (const auto& c : cases) {
    test::FakeBackend server;
    server.on("/desktop/latest.json", c.answer);
    auto run =
        test::run_cmd({check()}, rig.options(std::vector<std::string>{server.base_url() + "/desktop/latest.json"}));
    ASSERT_EQ(run.replies().size(), 1u) << c.name;
    // A reply without `err` gives an empty string here, so an unexpected success fails the
    // comparison below and does not throw.
    std::string error = run.replies()[0].value("err", "");
    EXPECT_TRUE(error.starts_with(c.error_start)) << c.name << ": " << error;
    // Needed for the cases that expect only the prefix: an error with no reason behind it would
    // otherwise pass.
    EXPECT_GT(error.size(), kOffline.size()) << c.name;
  }
}

// The check goes on to the next endpoint after a failed connection, an error status or an invalid
// manifest. It ends at a valid manifest, at 204 and at a body that is not JSON. When no endpoint
// helps, the first real error is reported: an invalid manifest followed by a 500 still names the
// manifest. The general message about a missing release JSON appears when there were only error
// statuses.
TEST(UpdateCheck, AsksTheEndpointsInOrder) {
  UpdateRig rig;
  const json valid = rig.manifest(kNewer, "/pkg", kPackage);
  // Stands in the list for an endpoint that refuses the connection; the server never sees that
  // attempt, so it is not part of `asked`.
  const std::string unreachable = rig.unreachable_url();
  struct Case {
    std::string name;
    std::optional<Answer> first;  // nothing: unreachable
    Answer second;
    json reply;         // {"ok"} or {"err"} exactly; {"err_start"} for a prefix
    std::size_t asked;  // requests the server saw
  };
  const Case cases[] = {
      {"204 ends the check", Answer::reply(204), Answer::json(200, valid), kNoUpdate, 1},
      {"unreachable, then valid", std::nullopt, Answer::json(200, valid), found(kNewer), 1},
      {"404 twice",
       Answer::reply(404),
       Answer::reply(404),
       {{"err", kOffline + "Could not fetch a valid release JSON from the remote"}},
       2},
      {"invalid, then valid", Answer::json(200, {{"version", 1}}), Answer::json(200, valid), found(kNewer), 2},
      {"invalid, then 500",
       Answer::json(200, {{"version", 1}}),
       Answer::reply(500),
       {{"err", kOffline + "invalid release manifest: `version` is not a string"}},
       2},
      {"valid first", Answer::json(200, valid), Answer::reply(204), found(kNewer), 1},
      {"not JSON ends the check",
       Answer::reply(200, "nope"),
       Answer::json(200, valid),
       {{"err_start", kOffline + "[json.exception"}},
       1},
      {"unreachable, then 500",
       std::nullopt,
       Answer::reply(500),
       {{"err_start", kOffline + "Couldn't connect to server"}},
       1},
  };
  for (const auto& c : cases) {
    test::FakeBackend server;
    // Without a first answer the path stays unset, and the list below gets the unreachable address
    // in its place.
    if (c.first) server.on("/first/desktop/latest.json", *c.first);
    server.on("/second/desktop/latest.json", c.second);
    std::vector<std::string> endpoints = {c.first ? server.base_url() + "/first/desktop/latest.json" : unreachable,
                                          server.base_url() + "/second/desktop/latest.json"};
    auto run = test::run_cmd({check()}, rig.options(endpoints));
    ASSERT_EQ(run.replies().size(), 1u) << c.name;
    const json reply = run.replies()[0];
    // Errors from the libraries are compared by their start, as the rest of their wording is not
    // fixed here.
    if (c.reply.contains("err_start")) {
      std::string error = reply.value("err", "");
      EXPECT_TRUE(error.starts_with(c.reply["err_start"].get<std::string>())) << c.name << ": " << error;
      EXPECT_EQ(error.find("Could not fetch"), std::string::npos) << c.name << ": the first error must stay";
    } else {
      EXPECT_EQ(reply, c.reply) << c.name;
    }
    // Shows whether the check stopped or went on: with 204 first the valid second endpoint must
    // not be asked, so one request is expected, not two.
    EXPECT_EQ(server.requests().size(), c.asked) << c.name;
  }
}

// The two answers set for the same path are given in turn: the first check gets the manifest, the
// second the 204.
TEST(UpdateCheck, KeepsTheFoundUpdateNotifiesAndAudits) {
  UpdateRig rig;
  rig.server.on("/desktop/latest.json", Answer::json(200, rig.manifest(kNewer, "/pkg", kPackage)));
  rig.server.on("/desktop/latest.json", Answer::reply(204));
  rig.server.on("/pkg", Answer::reply(404));
  {
    // One session makes all the calls, so the install can use what the first check found. It ends
    // with this block, before the notices and the audit log are read.
    test::CmdSession session(rig.options());
    // Notifications switched off: the new-version notice is shown all the same.
    session.call(request("app_set_config", {{"patch", {{"notificationsEnabled", false}}}}));
    EXPECT_EQ(session.call(check()), found(kNewer));
    // A check that finds nothing leaves the update pending: the install goes
    // on to the download.
    EXPECT_EQ(session.call(check()), kNoUpdate);
    // The status is the one set for /pkg, which shows that the install got as far as asking for
    // the package.
    EXPECT_EQ(session.call(request("update_install")),
              json({{"err", "RUNTIME: 安装失败: Download request failed with status: 404 Not Found"}}));
  }
  // Exactly one: neither the second check nor the failed install may add a notice.
  auto shown = rig.notifier->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "orvik 桌面指挥台 · 发现新版本");
  EXPECT_EQ(shown[0].body,
            "新版本 " + kNewer + " 已就绪——点击应用顶部的「点击更新」完成安装并重启（当前 " + kAppVersion + "）。");
  // The audit log holds lines of other kinds too; only the summaries are kept, in the order they
  // were written.
  std::vector<json> summaries;
  for (const auto& line : test::audit_lines(rig.home))
    if (line["kind"] == "api_summary") summaries.push_back(line["summary"]);
  // Guards the index below. More summaries may follow, but the first must be that of the check
  // that found the update.
  ASSERT_GE(summaries.size(), 1u);
  EXPECT_EQ(summaries[0], "update_check → 新版本 " + kNewer + "（待用户点击安装）");
}

// Having nobody to notify must not turn a found update into an error or change the reply.
TEST(UpdateCheck, FindsTheUpdateWithoutANotificationService) {
  UpdateRig rig;
  // Must come before the run, which then starts without a notifier.
  rig.notifier.reset();
  rig.server.on("/desktop/latest.json", Answer::json(200, rig.manifest(kNewer, "/pkg", kPackage)));
  auto run = rig.run({check()});
  ASSERT_EQ(run.replies().size(), 1u);
  EXPECT_EQ(run.replies()[0], found(kNewer));
}

}  // namespace
}  // namespace orvik
