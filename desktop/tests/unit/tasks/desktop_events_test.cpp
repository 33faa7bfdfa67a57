// desktop_events_stream through the headless runner, as the page calls it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/cmd_runner.h"
#include "support/test_data.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// Binary mode keeps the carriage returns, which the byte comparison needs. A file that cannot be
// opened yields an empty string here, and the size assertion in the caller then stops the test.
std::string page_copy_of_fixture() {
  std::ifstream in(source_dir() / "web/bridge/fixtures/desktop-events.jsonl", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(DesktopEventsStream, ReturnsThePageCopyByteForByte) {
  // Three ways to ask for the same source: no argument, an explicit null and the literal name. All
  // must give the same bytes.
  CmdRun run = run_cmd({request("desktop_events_stream"), request("desktop_events_stream", {{"source", nullptr}}),
                        request("desktop_events_stream", {{"source", "fixture"}})});
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), 3u);
  const std::string expected = page_copy_of_fixture();
  ASSERT_EQ(expected.size(), 3642u);
  for (const json& reply : replies) {
    ASSERT_TRUE(reply.contains("ok")) << reply;
    ASSERT_EQ(reply["ok"].size(), 1u);
    EXPECT_EQ(reply["ok"][0]["jsonl"].get<std::string>(), expected);
  }
  std::istringstream lines(expected);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    // getline removes only the newline, so the carriage return is still the last character. It is
    // checked here and cut off before the parse.
    ASSERT_EQ(line.back(), '\r');
    json event = json::parse(line.substr(0, line.size() - 1));
    EXPECT_EQ(event["plan_id"], "C-R1-S1");
    ++count;
  }
  EXPECT_EQ(count, 15);
}

// The name is matched exactly, with neither case folding nor trimming. A number gets a different
// message because it fails on its type before the value is compared.
TEST(DesktopEventsStream, OnlyTheFixtureSource) {
  CmdRun run = run_cmd({request("desktop_events_stream", {{"source", "Fixture"}}),
                        request("desktop_events_stream", {{"source", " fixture"}}),
                        request("desktop_events_stream", {{"source", 1}})});
  auto replies = run.replies();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["err"], "ARGS_INVALID: D1 仅支持 fixture 源");
  EXPECT_EQ(replies[1]["err"], "ARGS_INVALID: D1 仅支持 fixture 源");
  EXPECT_EQ(replies[2]["err"],
            "invalid args `source` for command `desktop_events_stream`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace orvik::test
