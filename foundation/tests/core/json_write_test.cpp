// The compact JSON text every reply, event and printed line goes out as.
#include "core/json_write.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class Json>
std::string writer_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

TEST(JsonText, WritesTheSameBytesAsTheJsonWriter) {
  const std::string long_text(700000, 'A');
  const std::vector<ordered_json> values = {
      nullptr,
      true,
      0,
      -17,
      18446744073709551615u,
      0.1,
      -2.5e-300,
      1e300,
      "",
      "plain",
      "中文：先做点单。😀",
      "quote \" backslash \\ slash / del \x7F",
      "\b\f\n\r\t\x01\x1F",
      "bad \xFF byte, cut \xE4\xB8, overlong \xC0\x80, surrogate \xED\xA0\x80",
      long_text,
      long_text + "\"" + long_text,
      ordered_json::object(),
      ordered_json::array(),
      ordered_json::binary({1, 2, 3}),
      ordered_json::parse(R"({"z":1,"a":[1,{"y":null,"b":"中"}],"m":{}})"),
      ordered_json{{"k\xFF", "v\xFE"}, {"\"key\"", ordered_json::array({ordered_json::object(), "", 1.5})}},
      ordered_json{{"audio_base64", long_text}, {"session_id", "s-1"}, {"readiness", {{"ready", false}}}},
  };
  for (const ordered_json& value : values) {
    const std::string expected = writer_text(value);
    EXPECT_EQ(json_text(value), expected) << expected.substr(0, 120);
    // The sorted-key form: keys in ascending byte order, as the writer has them.
    const json sorted = value;
    EXPECT_EQ(json_text(sorted), writer_text(sorted)) << expected.substr(0, 120);
    std::string appended = "head";
    append_json_text(appended, value);
    EXPECT_EQ(appended, "head" + expected);
  }
  // Plain runs are skipped in blocks: what needs an escape is found at any
  // place in a block or in the bytes after the last one.
  for (std::size_t at = 0; at < 72; ++at) {
    for (const char* escaped : {"\"", "\\", "\n", "\x1F"}) {
      const ordered_json value = std::string(at, 'a') + escaped + std::string(at % 9, 'b');
      EXPECT_EQ(json_text(value), writer_text(value)) << at;
    }
  }
}

}  // namespace
}  // namespace orvik
