// A JSON text read and written again straight from text to text: the same
// bytes as reading the value and writing it, and refused where the reader
// refuses it.
#include "core/json_rewrite.h"

#include <gtest/gtest.h>

#include "core/json_read.h"
#include "net/sse/sse_frame.h"

namespace orvik {
namespace {

// What reading the text and writing the value gives, or nothing.
std::optional<std::string> read_and_written(std::string_view text) {
  // The reason for a refusal is dropped here, so two refusals compare equal whatever their
  // wording.
  auto value = read_json(text);
  if (!value) return std::nullopt;
  // The value holds each key once, in sorted order, so {"b":1,"a":2,"b":3} comes back as
  // {"a":2,"b":3}.
  return value->dump();
}

TEST(JsonRewrite, GivesTheBytesOfReadingAndWriting) {
  // The reader's default cap is 128 levels: this is the deepest text it takes, and one more
  // bracket pair is refused.
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  // The same cap reached through objects: 128 of them open one inside another, and the innermost 1
  // adds no level.
  const std::string deep_objects = [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "{\"k\":";
    return s + "1" + std::string(128, '}');
  }();
  struct Case {
    std::string text;
    // Whether the reader takes the text; the expected bytes are computed from it instead of being
    // listed.
    bool reads;
  };
  // Numbers past the 64-bit range become doubles: 18446744073709551616 is one above the unsigned
  // maximum and is written 1.8446744073709552e+19. Texts with a NUL byte give their length, or the
  // literal would end at it.
  const std::vector<Case> cases = {
      // already as written
      {R"({"a":[true,false,null],"b":{"c":"d"},"n":-17})", true},
      {"[]", true},
      {"{}", true},
      {"[{}]", true},
      {"\"中文😀\x7F\"", true},
      {deep, true},
      {deep_objects, true},
      // key order, keys twice (the last holds), at every depth
      {R"({"seq":1,"type":"node.update","payload":{"id":"n-1","b":[{"z":1,"a":2}]}})", true},
      {R"({"a":1,"a":2})", true},
      {R"({"b":1,"a":2,"b":3,"a":4,"c":{"y":1,"x":2,"y":3}})", true},
      {R"({"B":1,"a":2,"":3})", true},
      {"{\"\xE4\xB8\xAD\":3,\"a\":1,\"\xC3\xA4\":2}", true},
      {R"({"\u0062":1,"a":2,"b":3})", true},
      {R"({"a\"":1,"a":2,"a\\":3,"a\u0000":4})", true},
      // blanks
      {" \t\r\n{ \"b\" : [ 1 , 2 ] ,\n\"a\" : { } } \n", true},
      {"[ ]", true},
      {"{ }", true},
      // numbers
      {"0", true},
      {"-0", true},
      {"-1", true},
      {"9999999999999999999", true},
      {"18446744073709551615", true},
      {"18446744073709551616", true},
      {"-999999999999999999", true},
      {"-9223372036854775808", true},
      {"-9223372036854775809", true},
      {"[1.5,1.0,0.42,-0.0,1e3,1E-3,2.5e+10,1e308,123456789012345678901234567890]", true},
      {"1e400", false},
      {"007", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"1e", false},
      {"+1", false},
      {"-", false},
      {"--1", false},
      // strings and their escapes
      {R"("\u00e9\/\b\f\n\r\t\"\\")", true},
      {R"("\u0001\u001F\u0000\u007f\u00A0\uFFFF")", true},
      {R"("\ud83d\ude00 \uD83D\uDE00")", true},
      {R"("\ud83d")", false},
      {R"("\ude00")", false},
      {R"("\ud83d\u0041")", false},
      {R"("\ud83dx")", false},
      {R"("\x")", false},
      {R"("\u12")", false},
      {R"("\u12g4")", false},
      {"\"tab\there\"", false},
      {std::string("\"nul\0\"", 6), false},
      {std::string("[1]\0", 4), false},
      {"\"\xFF\"", false},
      {"\"\xED\xA0\x80\"", false},
      {"\"\xC0\x80\"", false},
      {"\xEF\xBB\xBF{}", false},
      // not JSON
      {too_deep, false},
      {"not json", false},
      {"", false},
      {"   ", false},
      {"tru", false},
      {"truex", false},
      {"nul", false},
      {"[1,]", false},
      {"[,1]", false},
      {"[1 2]", false},
      {"{\"a\"}", false},
      {"{\"a\":}", false},
      {"{\"a\":1,}", false},
      {"{a:1}", false},
      {"{\"a\" 1}", false},
      {"\"open", false},
      {"\"open\\", false},
      {"[", false},
      {"{", false},
      {"[1]]", false},
      {"1 2", false},
  };
  for (const Case& c : cases) {
    const auto expected = read_and_written(c.text);
    // Pins the reader's own verdict first, so a text that both sides wrongly refuse cannot pass as
    // agreement.
    EXPECT_EQ(expected.has_value(), c.reads) << c.text.substr(0, 80);
    // Equal means both are empty or both hold the same bytes.
    EXPECT_EQ(rewritten_json(c.text), expected) << c.text.substr(0, 80);
  }
}

// Every text one byte away from a few seeds: dropped, or changed into a
// byte JSON gives a meaning.
TEST(JsonRewrite, TextsOneByteAwayAgreeWithTheReader) {
  // Between them the seeds hold nesting, a repeated key, a surrogate pair, blanks and an integer
  // that fits only the unsigned 64-bit range. Changing one byte inside 中文 also breaks its UTF-8.
  const std::vector<std::string> seeds = {
      R"({"b":[1,-2.5e3,{"y":"\u00e9","x":null}],"a":true,"b":"\ud83d\ude00"})",
      R"([ {"k" : "v\n" , "j":0.1 } , "中文" , -0 , 12345678901234567890 ])",
  };
  const std::string bytes = "\"\\,:{}[] 0-e.u/";
  std::size_t tried = 0;
  for (const std::string& seed : seeds) {
    for (std::size_t at = 0; at < seed.size(); ++at) {
      std::vector<std::string> near = {seed.substr(0, at) + seed.substr(at + 1)};
      // Where the seed already has this byte the text is the seed itself, so the unchanged seeds
      // are tried as well.
      for (char b : bytes) near.push_back(seed.substr(0, at) + b + seed.substr(at + 1));
      for (const std::string& text : near) {
        ++tried;
        EXPECT_EQ(rewritten_json(text), read_and_written(text)) << text;
      }
    }
  }
  // Keeps the loops from passing by trying nothing: one drop and 15 changes for each byte give a
  // little over 2000 texts.
  EXPECT_GT(tried, 1000u);
}

TEST(JsonRewrite, AnEventsDataIsItsJsonOrItsRawText) {
  // Data that reads as JSON is normalized: blanks go, keys are sorted and 1.50 becomes 1.5.
  EXPECT_EQ(event_data_json(R"({"b": 1.50, "a": "x"})"), R"({"a":"x","b":1.5})");
  EXPECT_EQ(event_data_json("not json"), R"({"raw":"not json"})");
  // A lone surrogate escape fits the JSON grammar but the reader refuses it, so the whole text is
  // kept as a string under raw, its quotes and backslash escaped.
  EXPECT_EQ(event_data_json("{\"a\":\"\\ud83d\"}"), R"({"raw":"{\"a\":\"\\ud83d\"}"})");
}

}  // namespace
}  // namespace orvik
