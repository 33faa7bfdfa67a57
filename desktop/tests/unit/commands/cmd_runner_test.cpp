// The headless command runner, driven from outside as a test would.
#include <gtest/gtest.h>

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

TEST(CmdRunner, RefusesUnknownFlags) {
  CmdRun run = run_cmd({}, {.flags = {"--frobnicate"}});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.stderr_text.find("--pick-save"), std::string::npos);
}

}  // namespace
}  // namespace orvik::test
