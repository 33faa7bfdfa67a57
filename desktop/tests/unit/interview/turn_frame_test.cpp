// The turn frame written straight to text is byte for byte what the JSON
// writer makes of the same object.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/interview/turn_frame.h"
#include "net/sse/sse_frame.h"

namespace orvik {
namespace {

using nlohmann::json;

TEST(TurnFrame, TextIsWhatTheJsonWriterWrites) {
  struct Case {
    const char* label;
    std::string event;
    // No value must be written as null, not as an empty string.
    std::optional<std::string> seq;
    std::string data;
    json expected_data;
  } cases[] = {
      {"a sentence with its id", "turn.sentence", "12", R"({"text":"先做点单。","index":3})",
       json{{"index", 3}, {"text", "先做点单。"}}},
      {"no id, data not JSON", "turn.reply.delta", std::nullopt, "好的 \"x\"", json{{"raw", "好的 \"x\""}}},
      {"escapes in the name and id", "turn \"ev\"\n\x01", "id\\\x7f", "[]", json::array()},
      {"unnamed event", "", "0", "null", json(nullptr)},
  };
  for (const Case& c : cases) {
    // The second handle is the largest 64-bit value; it must come out digit for digit, not
    // negative or rounded.
    for (std::uint64_t handle : {std::uint64_t{1}, std::uint64_t{18446744073709551615u}}) {
      // The JSON library keeps object keys sorted, so the text under test has to write data,
      // event, frames, handleId and seq in this order.
      json expected{{"data", c.expected_data},
                    {"event", c.event},
                    {"frames", 7},
                    {"handleId", handle},
                    {"seq", c.seq ? json(*c.seq) : json(nullptr)}};
      EXPECT_EQ(turn_frame_text(handle, c.event, c.seq, 7, event_data_json(c.data)), expected.dump()) << c.label;
    }
  }
  // The closing frame carries its count inside data and has no "frames" key beside it. A turn
  // without events still gets one, with 0.
  EXPECT_EQ(turn_closing_text(3, 0),
            (json{{"data", {{"frames", 0}}}, {"event", "disconnected"}, {"handleId", 3}, {"seq", nullptr}}).dump());
}

}  // namespace
}  // namespace orvik
