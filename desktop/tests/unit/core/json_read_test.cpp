// The strict JSON reader.
#include "core/json_read.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using nlohmann::json;

TEST(ReadJson, AcceptsOneValueAndRefusesWhatTheRulesForbid) {
  struct Case {
    std::string text;
    JsonReadRules rules;
    bool ok;
  };
  const std::string deep_ok = std::string(128, '[') + std::string(128, ']');
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  const std::vector<Case> cases = {
      {R"({"a":1,"b":[true,null,"中"]})", {}, true},
      {" 42 ", {}, true},
      {"\xEF\xBB\xBF{}", {}, false},
      {"{} {}", {}, false},
      {"{\"a\":\"\xFF\"}", {}, false},
      {"", {}, false},
      {deep_ok, {}, true},
      {too_deep, {}, false},
      {"[[[1]]]", {.max_depth = 2}, false},
      {R"({"a":1,"a":2})", {}, true},
      {R"({"a":1,"a":2})", {.unique_top_level_keys = true}, false},
      {R"({"a":{"x":1,"x":2},"b":{"x":3}})", {.unique_top_level_keys = true}, true},
      // A NUL byte is no end of the text: what follows it is trailing content.
      {std::string("{}\0{\"x\":1}", 10), {}, false},
      {std::string("1\0", 2), {}, false},
      {std::string("[1]\0 ", 5), {}, false},
      {std::string("\"a\0b\"", 5), {}, false},
  };
  for (const auto& c : cases) {
    auto got = read_json(c.text, c.rules);
    EXPECT_EQ(got.ok(), c.ok) << c.text.substr(0, 40);
    if (!got.ok()) {
      EXPECT_FALSE(got.error().empty());
    }
  }
  EXPECT_EQ(read_json(R"({"b":1,"a":[2]})").value(), json({{"a", {2}}, {"b", 1}}));
}

// Long texts are read whole instead of byte by byte; the value, or the
// reason with its positions, stays what the parser gives for the whole text.
TEST(ReadJson, LongTextsGiveWhatTheParserGives) {
  const std::string a(5000, 'A');
  const std::string han = "先做点单和取餐提醒。";
  std::string wide;
  while (wide.size() < 3000) wide += han;
  const std::vector<std::string> texts = {
      "\"" + a + "\"",
      R"({"audio_base64":")" + a + R"(","session_id":"s-1","readiness":{"ready":false,"missing":["a","b"]}})",
      "[\"" + a + "\",\"x\",\"" + wide + "\",1,\"" + a + "\" ]",
      "{\"" + a + "\" : \"" + a + "\", \"k\":\"" + a + "\"}",  // a long key stays where it is
      "[\"" + a + "\\n" + a + "\"]",                           // an escape
      "[\"" + a + "\\u00e9\\\"" + a + "\",\"" + a + "\"]",     // escapes, then a plain one
      "[\"" + a + "\t" + a + "\"]",                            // a control character
      "[\"" + a + "\xFF" + a + "\"]",                          // invalid UTF-8
      "[\"" + a + "\", tru]",                                  // a fault after a long text
      "[\"" + a + "\": 1]",                                    // a long text read as a key
      "{\"a\":\"" + a + "\" \"b\":1}",
      "[\"" + a,                          // cut short inside a text
      "[\"" + a + "\"] [\"" + a + "\"]",  // trailing content
      "\"" + a + "\" ",
  };
  for (const std::string& text : texts) {
    auto got = read_json(text);
    try {
      json expected = json::parse(text);
      ASSERT_TRUE(got.ok()) << text.substr(0, 40);
      EXPECT_EQ(got.value(), expected);
    } catch (const json::parse_error& e) {
      ASSERT_FALSE(got.ok()) << text.substr(0, 40);
      EXPECT_EQ(got.error(), e.what());
    }
  }
}

}  // namespace
}  // namespace orvik
