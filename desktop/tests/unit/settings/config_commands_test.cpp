// app_get_config and app_set_config, driven through orvik-cmd the way the
// page calls them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/app.h"
#include "build_settings.h"
#include "commands/dispatcher.h"
#include "settings/bridge_state.h"
#include "startup/build_context.h"
#include "startup/command_table.h"
#include "startup/setup_steps.h"
#include "support/settings_env.h"
#include "tools/headless_desktop.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// The whole reply expected from app_get_config when no file has been used. Tests compare it with
// object equality, so a setting that is added, dropped or given another default has to be changed
// here too.
const json kDefaults = {{"apiBaseUrl", ORVIK_BUILTIN_API_BASE},
                        {"dataMode", "controlled"},
                        {"layout", json::object()},
                        {"minimizeToTray", true},
                        {"notificationsEnabled", true},
                        {"tenantId", "default"},
                        {"theme", "dark"}};

std::filesystem::path config_file(const TempHome& home) { return settings_folder(home) / "config.json"; }

// The patch goes in untouched, whatever its type, so null and array patches reach the command's
// own object check instead of failing as a missing argument.
json set_config(json patch) { return request("app_set_config", {{"patch", std::move(patch)}}); }

TEST(ConfigCommands, GoldenConfigFileAndTheReplyInAscendingKeyOrder) {
  TempHome home;
  // Six of the seven settings are patched. notificationsEnabled is left out to show that an absent
  // key keeps its value, and tenantId carries an ideographic space in front and a plain space
  // behind, which must both be trimmed.
  json patch = {{"theme", "light"},
                {"minimizeToTray", false},
                {"apiBaseUrl", "https://api.example.cn/v1"},
                {"tenantId", "\u3000团队一 "},
                {"dataMode", "live"},
                {"layout", {{"b", {1, {{"z", true}, {"a", "中"}}}}, {"a", json::object()}, {"c", json::array()}}}};
  CmdRun run = run_cmd({set_config(patch), request("app_get_config")}, settings_cmd_options(home));
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), 2u);
  // The top level has a fixed order that starts with theme, while keys inside layout come out
  // sorted: b, a, c goes in and a, b, c is written. Empty containers stay on one line, Chinese
  // text is written as UTF-8 and not escaped, and no newline follows the last brace.
  const std::string golden =
      "{\n"
      "  \"theme\": \"light\",\n"
      "  \"notificationsEnabled\": true,\n"
      "  \"minimizeToTray\": false,\n"
      "  \"apiBaseUrl\": \"https://api.example.cn/v1\",\n"
      "  \"tenantId\": \"团队一\",\n"
      "  \"dataMode\": \"live\",\n"
      "  \"layout\": {\n"
      "    \"a\": {},\n"
      "    \"b\": [\n"
      "      1,\n"
      "      {\n"
      "        \"a\": \"中\",\n"
      "        \"z\": true\n"
      "      }\n"
      "    ],\n"
      "    \"c\": []\n"
      "  }\n"
      "}";
  EXPECT_EQ(read_text(config_file(home)), golden);
  struct stat st {};
  ASSERT_EQ(::stat(config_file(home).c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing but config.json and folders may remain after a save, so a temporary file that outlived
  // the write would be caught here.
  for (const auto& entry : std::filesystem::directory_iterator(settings_folder(home)))
    EXPECT_TRUE(entry.path().filename() == "config.json" || entry.is_directory()) << "left behind: " << entry.path();

  // The printed reply is the page's view: keys in ascending byte order.
  const std::string printed = run.lines[0].dump();
  EXPECT_EQ(printed.find("{\"ok\":{\"apiBaseUrl\""), 0u) << printed;
  EXPECT_LT(printed.find("\"tenantId\""), printed.find("\"theme\""));
  // The reply to a set is the complete configuration after the change, not just the patched keys,
  // so it must equal the get that follows.
  EXPECT_EQ(replies[0]["ok"], replies[1]["ok"]);
  EXPECT_EQ(replies[1]["ok"]["tenantId"], "团队一");
  EXPECT_EQ(replies[1]["ok"]["notificationsEnabled"], true) << "absent keys keep their values";

  auto audit = audit_lines(home);
  // Two requests ran but one line is expected: the change is audited, the read is not.
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["kind"], "authz");
  EXPECT_EQ(audit[0]["summary"], "app_set_config 已应用并持久化（字段白名单+类型严格校验通过）");

  // The next start reads the file back.
  CmdRun again = run_cmd({request("app_get_config")}, settings_cmd_options(home));
  // The second run shares only the home folder with the first, so equal settings can only have
  // come through the file.
  EXPECT_EQ(again.replies().at(0)["ok"], replies[0]["ok"]);
}

TEST(ConfigCommands, RefusedPatchesChangeNothingAndSayWhy) {
  struct Case {
    json patch;
    std::string text;
  };
  const std::string tenant64(64, 't');
  // Unknown keys are looked for in sorted order, so zeta, beta, theme reports beta. Only tenantId
  // is trimmed: " dark" is refused as a theme, while a blank tenant becomes empty and fails the
  // length check. That length is in UTF-8 bytes, so 22 characters of three bytes make 66, over the
  // limit of 64. The URL prefix and the enumerated values are case-sensitive.
  const std::vector<Case> cases = {
      {nullptr, "ARGS_INVALID: patch 必须是对象"},
      {json::array(), "ARGS_INVALID: patch 必须是对象"},
      {{{"zeta", 1}, {"beta", 2}, {"theme", "dark"}}, "ARGS_INVALID: 未知字段 beta"},
      {{{"Theme", "dark"}}, "ARGS_INVALID: 未知字段 Theme"},
      {{{"theme", nullptr}}, "ARGS_INVALID: theme 需字符串"},
      {{{"theme", "Dark"}}, "ARGS_INVALID: theme 非法"},
      {{{"theme", " dark"}}, "ARGS_INVALID: theme 非法"},
      {{{"apiBaseUrl", 5}}, "ARGS_INVALID: apiBaseUrl 需字符串"},
      {{{"apiBaseUrl", "ftp://x.example/"}}, "ARGS_INVALID: apiBaseUrl 必须 http(s)"},
      {{{"apiBaseUrl", "htt"}}, "ARGS_INVALID: apiBaseUrl 必须 http(s)"},
      {{{"apiBaseUrl", "HTTP://x/"}}, "ARGS_INVALID: apiBaseUrl 必须 http(s)"},
      {{{"tenantId", 1}}, "ARGS_INVALID: tenantId 需字符串"},
      {{{"tenantId", tenant64 + "t"}}, "ARGS_INVALID: tenantId 需 1..64 字符"},
      {{{"tenantId", " \u3000\t"}}, "ARGS_INVALID: tenantId 需 1..64 字符"},
      {{{"tenantId", repeat_text("团", 22)}}, "ARGS_INVALID: tenantId 需 1..64 字符"},  // 66 bytes
      {{{"dataMode", true}}, "ARGS_INVALID: dataMode 需字符串"},
      {{{"dataMode", "LIVE"}}, "ARGS_INVALID: dataMode 非法"},
      {{{"notificationsEnabled", "true"}}, "ARGS_INVALID: notificationsEnabled 需布尔"},
      {{{"minimizeToTray", 0}}, "ARGS_INVALID: minimizeToTray 需布尔"},
      {{{"layout", json::array()}}, "ARGS_INVALID: layout 需对象"},
      {{{"layout", nullptr}}, "ARGS_INVALID: layout 需对象"},
      // Checks run in a fixed order whatever the key order, and all before any change.
      {{{"theme", "light"}, {"dataMode", "bogus"}}, "ARGS_INVALID: dataMode 非法"},
      {{{"layout", 1}, {"theme", 1}}, "ARGS_INVALID: theme 需字符串"},
      {{{"minimizeToTray", 1}, {"tenantId", ""}}, "ARGS_INVALID: tenantId 需 1..64 字符"},
  };
  TempHome home;
  // An accepted save would rewrite this short text with the full set of keys, so finding the same
  // bytes at the end proves that no refused patch reached the disk.
  write_text(config_file(home), "{\"theme\":\"dark\"}");  // unusable, must stay as it is
  std::vector<json> requests;
  // All patches go through one run and share its memory, so the get after them would show a leak
  // from any single case, such as the light theme that is paired with a bogus dataMode.
  for (const auto& c : cases) requests.push_back(set_config(c.patch));
  requests.push_back(request("app_get_config"));
  requests.push_back(request("app_set_config", json::object()));
  CmdRun run = run_cmd(requests, settings_cmd_options(home));
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), cases.size() + 2);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(replies[i], json({{"err", cases[i].text}})) << cases[i].patch;
  // Replies line up with requests: after the cases, index cases.size() is the get and the next one
  // is the call without a patch.
  EXPECT_EQ(replies[cases.size()]["ok"], kDefaults);
  // Indexing a missing "err" yields null, so this fails on an ok reply as well. The wording is
  // left open.
  EXPECT_NE(replies[cases.size() + 1]["err"], nullptr) << "a call without patch is refused by the glue";
  EXPECT_EQ(read_text(config_file(home)), "{\"theme\":\"dark\"}");
  // Refusals leave no audit trail: the log file is not even created.
  EXPECT_FALSE(std::filesystem::exists(audit_file(home)));
}

TEST(ConfigCommands, AcceptedValuesAreStoredAsTheRulesSay) {
  struct Case {
    json patch;
    std::string key;
    json stored;
  };
  const std::string tenant64(64, 'a');
  // Length is measured after trimming: two spaces, 64 letters and a tab are 67 bytes on arrival
  // but 64 when stored. The URL rule looks only at the start of the text, so "httpfoo" passes. The
  // local address has to stay the last apiBaseUrl row, because the disk checks further down expect
  // to find it in the file.
  const std::vector<Case> cases = {
      {{{"tenantId", "  " + tenant64 + "\t"}}, "tenantId", tenant64},
      {{{"tenantId", "\u3000租户\u3000"}}, "tenantId", "租户"},
      {{{"tenantId", repeat_text("团", 21)}}, "tenantId", repeat_text("团", 21)},  // 63 bytes
      {{{"apiBaseUrl", "httpfoo"}}, "apiBaseUrl", "httpfoo"},
      {{{"apiBaseUrl", "http://127.0.0.1:8377/"}}, "apiBaseUrl", "http://127.0.0.1:8377/"},
      {{{"theme", "light"}}, "theme", "light"},
      {{{"dataMode", "replay"}}, "dataMode", "replay"},
      {{{"layout", {{"k", {1, 2}}}}}, "layout", {{"k", {1, 2}}}},
      {{{"notificationsEnabled", false}}, "notificationsEnabled", false},
  };
  TempHome home;
  std::vector<json> requests;
  for (const auto& c : cases) requests.push_back(set_config(c.patch));
  auto replies = run_cmd(requests, settings_cmd_options(home)).replies();
  ASSERT_EQ(replies.size(), cases.size());
  // The patches build on each other within one run, so only the key that each case sets is
  // compared.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(replies[i]["ok"][cases[i].key], cases[i].stored) << cases[i].patch;
  EXPECT_EQ(audit_lines(home).size(), cases.size());

  // A local base is written as given; the next start swaps it in memory only.
  auto on_disk = json::parse(read_text(config_file(home)));
  EXPECT_EQ(on_disk["apiBaseUrl"], "http://127.0.0.1:8377/");
  auto restarted = run_cmd({request("app_get_config")}, settings_cmd_options(home)).replies();
  EXPECT_EQ(restarted.at(0)["ok"]["apiBaseUrl"], ORVIK_BUILTIN_API_BASE);
  EXPECT_EQ(restarted.at(0)["ok"]["layout"], json({{"k", {1, 2}}}));
  // Read again after the restart: swapping the base at start must not write the replacement back
  // to the file.
  EXPECT_EQ(json::parse(read_text(config_file(home)))["apiBaseUrl"], "http://127.0.0.1:8377/");
}

TEST(ConfigCommands, UnknownKeyOnDiskIsIgnoredAndLeftUntouched) {
  TempHome home;
  // The text differs from a normal file in three ways: it has an unknown key, no tenantId and a
  // null layout. Only the unknown key makes the reader drop the file.
  const std::string text =
      R"({"theme":"light","notificationsEnabled":true,"minimizeToTray":true,"apiBaseUrl":"https://a.example/",)"
      R"("dataMode":"live","layout":null,"futureOption":1})";
  write_text(config_file(home), text);
  auto replies = run_cmd({request("app_get_config")}, settings_cmd_options(home)).replies();
  // The file is dropped as a whole. Its light theme and live mode are not picked up, although both
  // are valid values.
  EXPECT_EQ(replies.at(0)["ok"], kDefaults);
  EXPECT_EQ(read_text(config_file(home)), text);

  // Without the unknown key the same file is used, a null layout included.
  std::string usable = text;
  // The comma is erased along with the key, otherwise the remaining text would not be valid JSON.
  usable.erase(usable.find(",\"futureOption\":1"), std::string(",\"futureOption\":1").size());
  write_text(config_file(home), usable);
  replies = run_cmd({request("app_get_config")}, settings_cmd_options(home)).replies();
  EXPECT_EQ(replies.at(0)["ok"]["theme"], "light");
  EXPECT_EQ(replies.at(0)["ok"]["tenantId"], "default");
  // The reader is more lenient than the command here: a null layout is kept from disk, while a
  // patch that carries one is refused.
  EXPECT_EQ(replies.at(0)["ok"]["layout"], nullptr);
}

// A config.json that is a link (to a file kept with the user's other
// settings, say) stays one: the save lands in the linked file, which the
// next start reads.
TEST(ConfigCommands, ALinkedConfigFileStaysALinkAndGetsTheSave) {
  TempHome home;
  const auto kept = home.root() / "dotfiles" / "orvik.json";
  std::filesystem::create_directories(kept.parent_path());
  std::filesystem::create_directories(settings_folder(home));
  json old = kDefaults;
  old["theme"] = "light";
  // A tenant other than the default proves that the start read through the link; an ignored file
  // would answer "default".
  old["tenantId"] = "acme";
  write_text(kept, old.dump());
  std::filesystem::create_symlink(kept, config_file(home));

  auto replies = run_cmd({set_config({{"theme", "dark"}})}, settings_cmd_options(home)).replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["ok"]["tenantId"], "acme") << replies[0];
  // A save that renamed a new file over this path would replace the link itself with a regular
  // file.
  ASSERT_TRUE(std::filesystem::is_symlink(config_file(home)));
  EXPECT_EQ(std::filesystem::read_symlink(config_file(home)), kept);
  auto saved = json::parse(read_text(kept));
  EXPECT_EQ(saved["theme"], "dark");
  EXPECT_EQ(saved["tenantId"], "acme");
  auto restarted = run_cmd({request("app_get_config")}, settings_cmd_options(home)).replies();
  EXPECT_EQ(restarted.at(0)["ok"]["theme"], "dark");
}

// A layout object nested `levels` deep.
json nested_layout(int levels) {
  json layout = json::object();
  // The innermost object is level one, so the loop wraps it levels - 1 times: 3 gives
  // {"k":{"k":{}}}.
  for (int i = 1; i < levels; ++i) layout = json{{"k", std::move(layout)}};
  return layout;
}

// What is accepted reads back at the next start: a patch whose file the
// start-up reader would refuse (so that every setting fell back to its
// default) is refused whole, by the cap on what a call may carry and by the
// command's own check behind it, and the file on disk stays as it was.
TEST(ConfigCommands, APatchTheNextStartCouldNotReadIsRefused) {
  TempHome home;
  // The arguments object and the patch object add two levels around the layout. 126 + 2 is exactly
  // the cap of 128, while 140 + 2 goes over it.
  CmdRun first = run_cmd({set_config({{"theme", "light"}, {"layout", nested_layout(126)}}),
                          set_config({{"theme", "dark"}, {"layout", nested_layout(140)}})},
                         settings_cmd_options(home));
  auto replies = first.replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["ok"]["layout"], nested_layout(126)) << "the deepest layout a call may carry";
  EXPECT_EQ(replies[1], json({{"err", "ARGS_INVALID: arguments nested deeper than 128 levels"}}));
  const std::string written = read_text(config_file(home));

  // Handed to the command directly, past the runner's reading.
  {
    // Declared first so that it outlives the app and everything else built in this block.
    ScopedSettingsEnv scoped(home);
    HeadlessDesktop desktop([](const json&) {}, std::nullopt, std::nullopt);
    Runtime runtime;
    App app(app_context(), desktop, runtime, make_shared_states(app_context()));
    Dispatcher dispatcher(app, command_table());
    auto call = [&](json patch) {
      std::optional<Reply> got;
      // The callback writes into a local of this lambda, so the reply must arrive before invoke
      // returns. If none has come by then, the call gives a null value and the comparisons below
      // fail.
      Call c{"app_set_config", json{{"patch", std::move(patch)}}, "main", [&](Reply r) { got.emplace(std::move(r)); }};
      EXPECT_TRUE(dispatcher.invoke(c));
      if (!got) return json();
      return got->ok() ? json{{"ok", json(got->value())}} : json{{"err", got->error()}};
    };
    // In the file only the configuration object surrounds the layout, so 128 + 1 is one level too
    // deep, and 127 + 1 below just fits.
    EXPECT_EQ(call({{"theme", "dark"}, {"layout", nested_layout(128)}}),
              json({{"err", "ARGS_INVALID: 配置将无法读回: nested deeper than 128 levels"}}));
    EXPECT_EQ(bridge_state(app).config.get().theme, "light") << "nothing of the refused patch applied";
    EXPECT_EQ(read_text(config_file(home)), written);
    EXPECT_EQ(call({{"layout", nested_layout(127)}})["ok"]["theme"], "light") << "the file's own cap is 128 levels";
  }

  auto restarted = run_cmd({request("app_get_config")}, settings_cmd_options(home)).replies();
  EXPECT_EQ(restarted.at(0)["ok"]["theme"], "light");
  // The depth of 127 was saved by the direct call, so this shows that the deepest layout the
  // command accepts can be read back.
  EXPECT_EQ(restarted.at(0)["ok"]["layout"], nested_layout(127));
}

TEST(ConfigCommands, UnwritableFileKeepsTheChangeInMemoryAndSaysSo) {
  TempHome home;
  // With a folder at this path the start finds no usable file and runs on defaults, and the later
  // save fails with the system's "Is a directory".
  std::filesystem::create_directories(config_file(home));  // a folder where the file should be
  auto replies =
      run_cmd({set_config({{"theme", "light"}}), request("app_get_config")}, settings_cmd_options(home)).replies();
  ASSERT_EQ(replies.size(), 2u);
  // An error reply does not mean the change was undone: the patch is applied before the save, so
  // the get in the same run already shows light.
  EXPECT_EQ(replies[0], json({{"err", "RUNTIME: 配置已应用但持久化失败: Is a directory"}}));
  EXPECT_EQ(replies[1]["ok"]["theme"], "light");
  auto audit = audit_lines(home);
  // The single line is the error; a failed save must not also log that the setting was applied and
  // persisted.
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["kind"], "error");
  EXPECT_EQ(audit[0]["summary"], "配置持久化写入失败: Is a directory");
  for (const auto& entry : std::filesystem::directory_iterator(settings_folder(home)))
    EXPECT_TRUE(entry.is_directory()) << "left behind: " << entry.path();
}

}  // namespace
}  // namespace orvik::test
