// The headless command runner, driven from outside as a test would.
#include <gtest/gtest.h>

#include <map>

#include "support/cmd_runner.h"
#include "support/settings_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

TEST(CmdRunner, UnknownCommandAndBadLinesAreAnsweredInOrder) {
  CmdRun run = run_cmd({request("no_such_command"), json("not an object"), json{{"cmd", "x"}, {"id", 7}},
                        json{{"cmd", "x"}, {"rawBytes", "yes"}}},
                       {.flags = {"--linger", "1"}});
  EXPECT_EQ(run.exit_code, 0);
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[3], json({{"err", "orvik-cmd: \"rawBytes\" must be true or false"}}));
  EXPECT_EQ(replies[0], json({{"err", "Command no_such_command not found"}}));
  EXPECT_TRUE(replies[1].contains("err"));
  EXPECT_EQ(replies[2], json({{"err", "Command x not found"}, {"id", 7}}));
}

// Arguments nest as deep as a file the console reads back and no deeper; a
// deeper line is refused before anything walks it, and the runner goes on.
TEST(CmdRunner, ArgumentsNestedDeeperThanTheReaderAllowsAreRefused) {
  struct Case {
    int levels;  // of the arguments: the object, the entry, then arrays
    json reply;
  };
  const std::string too_deep = "ARGS_INVALID: arguments nested deeper than 128 levels";
  const Case cases[] = {
      {128, json{{"ok", nullptr}}},
      {129, json{{"err", too_deep}}},
      {300000, json{{"err", too_deep}}},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    std::string nested = std::string(c.levels - 2, '[') + std::string(c.levels - 2, ']');
    lines.push_back(R"({"cmd":"audit_append","args":{"entry":{"kind":"intent","x":)" + nested + "}}}");
  }
  lines.push_back(request("audit_read_tail").dump());
  TempHome home;
  CmdRun run = run_cmd_lines(lines, settings_cmd_options(home));
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(replies[i], cases[i].reply) << cases[i].levels;
  ASSERT_EQ(replies.back()["ok"].size(), 1u) << "only the entry within the limit was written";
}

// The page's JSON.stringify writes a lone UTF-16 surrogate as its escape:
// the call is read, and the argument holding one gets the argument error
// when its command takes it, in the order the command takes its arguments;
// one outside the arguments leaves no call to read.
TEST(CmdRunner, AnArgumentHoldingALoneSurrogateGetsTheArgumentError) {
  const std::string lone = "invalid value: string with a lone UTF-16 surrogate";
  auto invalid = [&](const std::string& key, const std::string& command) {
    return json{{"err", "invalid args `" + key + "` for command `" + command + "`: " + lone}};
  };
  const json not_a_request = {{"err", "orvik-cmd: request is not a JSON object with a string \"cmd\""}};
  struct Case {
    std::string line;  // without its id
    json reply;
  };
  const std::vector<Case> cases = {
      {R"("cmd":"win_set_theme","args":{"theme":"\ud800"})", invalid("theme", "win_set_theme")},
      {R"("cmd":"win_set_theme","args":{"theme":"dark\uDFFF"})", invalid("theme", "win_set_theme")},
      {R"("cmd":"notify_show","args":{"title":"t","body":"a\udc00\ud800b"})", invalid("body", "notify_show")},
      {R"("cmd":"audit_append","args":{"entry":{"kind":"intent","x":["\ud83d\ude00","\ud83d"]}})",
       invalid("entry", "audit_append")},
      {R"("cmd":"audit_append","args":{"entry":{"kind":"intent","k\ud800":1}})", invalid("entry", "audit_append")},
      {R"("cmd":"identity_set_key","args":{"purpose":5,"key":"\ud800"})",
       {{"err",
         "invalid args `purpose` for command `identity_set_key`: invalid type: integer `5`, expected a string"}}},
      {R"("cmd":"identity_set_key","args":{"purpose":"cmdcenter","key":"secret-\ud800-key"})",
       invalid("key", "identity_set_key")},
      {R"("cmd":"win_set_theme","args":{"theme":"dark","unread":"\ud800"})", {{"ok", nullptr}}},
      {R"("cmd":"audit_append","args":{"entry":{"kind":"intent","x":"\ud83d\ude00 \\ud800"}})", {{"ok", nullptr}}},
      {R"("cmd":"win_set_theme\ud800","args":{})", not_a_request},
      {R"("cmd":"win_set_theme","note":"\ud800","args":{"theme":"dark"})", not_a_request},
  };
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < cases.size(); ++i)
    lines.push_back("{\"id\":" + std::to_string(i) + "," + cases[i].line + "}");
  lines.push_back(R"({"id":"tail","cmd":"audit_read_tail"})");
  TempHome home;
  CmdRun run = run_cmd_lines(lines, settings_cmd_options(home));
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  std::map<std::string, json> by_id;
  for (json reply : run.replies()) {
    std::string id = reply.contains("id") ? reply["id"].dump() : "none";
    reply.erase("id");
    by_id[id] = reply;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const bool refused_whole = cases[i].reply == not_a_request;
    EXPECT_EQ(by_id[refused_whole ? "none" : std::to_string(i)], cases[i].reply) << cases[i].line;
  }
  const json tail = by_id["\"tail\""]["ok"];
  ASSERT_EQ(tail.size(), 1u) << "only the entry of whole characters was written: " << tail.dump();
  EXPECT_EQ(tail[0]["x"], "\xF0\x9F\x98\x80 \\ud800");
  EXPECT_EQ(run.stderr_text.find("secret-"), std::string::npos);
}

TEST(CmdRunner, RefusesUnknownFlags) {
  CmdRun run = run_cmd({}, {.flags = {"--frobnicate"}});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.stderr_text.find("--pick-save"), std::string::npos);
}

}  // namespace
}  // namespace orvik::test
