// The neural frame written straight to text is byte for byte what the JSON
// writer makes of the same object, for every kind of field and data.
#include <gtest/gtest.h>

#include "commands/neural/neural_frame.h"
#include "core/json_read.h"

namespace orvik {
namespace {

using nlohmann::json;

json optional_json(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// The frame as the writer built it before: a JSON object dumped whole.
std::string written_by_json(const FrameFields& f, const json& data) {
  return json{{"cursor", optional_json(f.cursor)},
              {"data", data},
              {"dropped", f.dropped},
              {"event", f.event},
              {"frames", f.frames},
              {"handleId", f.handle},
              {"seq", optional_json(f.seq)}}
      .dump();
}

TEST(NeuralFrame, TextIsWhatTheJsonWriterWrites) {
  struct Case {
    const char* label;
    std::string data;  // the event's data text
    json expected_data;
  } cases[] = {
      {"object, keys out of order", R"({"z":1,"a":{"y":[1,2.5,-3],"b":null},"m":"能力"})",
       json::parse(R"({"z":1,"a":{"y":[1,2.5,-3],"b":null},"m":"能力"})")},
      {"numbers as the reader keeps them", "[1.0,1e2,18446744073709551615,-0,0.1]",
       json::parse("[1.0,1e2,18446744073709551615,-0,0.1]")},
      {"escapes inside JSON", R"({"s":"a\"b\\c\n\u0001\u00e9"})", json::parse(R"({"s":"a\"b\\c\n\u0001\u00e9"})")},
      {"white space around the value", "  true \n", json(true)},
      {"not JSON", "plain \"text\"\t\x01 中文", json{{"raw", "plain \"text\"\t\x01 中文"}}},
      {"empty", "", json{{"raw", ""}}},
      {"JSON cut by a NUL", std::string("{\"a\":1}\0tail", 12), json{{"raw", std::string("{\"a\":1}\0tail", 12)}}},
  };
  const std::optional<std::string> none;
  const std::optional<std::string> seq = "41";
  const std::optional<std::string> cursor = "id \"with\" quote\x7f";
  for (const Case& c : cases) {
    for (bool with_ids : {false, true}) {
      FrameFields f{"sse-7", "neural \"ev\"\n", with_ids ? seq : none, with_ids ? cursor : none, 12, 3};
      EXPECT_EQ(neural_frame_text(f, event_data_json(c.data)), written_by_json(f, c.expected_data))
          << c.label << (with_ids ? " with ids" : "");
    }
  }
}

TEST(NeuralFrame, ClosingDataNamesCursorDroppedAndTheOverrunReason) {
  const std::optional<std::string> cursor = "9";
  EXPECT_EQ(closing_data_json(cursor, 2, false), json({{"cursor", "9"}, {"dropped", 2}}).dump());
  EXPECT_EQ(closing_data_json(std::nullopt, 0, true),
            json({{"cursor", nullptr}, {"dropped", 0}, {"reason", "SSE 缓冲超上限，宿主主动断开"}}).dump());
}

}  // namespace
}  // namespace orvik
