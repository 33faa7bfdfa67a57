// The headless command runner, driven from outside as a test would.
#include <gtest/gtest.h>

#include "support/cmd_runner.h"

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

TEST(CmdRunner, RefusesUnknownFlags) {
  CmdRun run = run_cmd({}, {.flags = {"--frobnicate"}});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.stderr_text.find("--pick-save"), std::string::npos);
}

}  // namespace
}  // namespace orvik::test
