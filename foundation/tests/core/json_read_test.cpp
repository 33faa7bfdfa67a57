// The strict JSON reader.
#include "core/json_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {R"([{"a":[1,{"b":[]}],"c":{}},[[-1,18446744073709551615,2.5e3,"t"]],{"a":1,"a":{"x":[true,{}]}}])", {}, true},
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
      continue;
    }
    // What is read is what the parser builds: nesting, numbers, a repeated key's last value.
    EXPECT_EQ(got.value(), json::parse(c.text)) << c.text.substr(0, 40);
    EXPECT_EQ(read_ordered_json(c.text, c.rules)->dump(), nlohmann::ordered_json::parse(c.text).dump())
        << c.text.substr(0, 40);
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
  std::vector<std::string> all = texts;
  // A long text is checked in blocks: a control character at any place in
  // a block, or in the bytes after the last one, keeps it for the parser.
  for (std::size_t at = 0; at < 24; ++at)
    all.push_back("[\"" + std::string(1024 + at, 'A') + "\x01" + std::string(at % 9, 'B') + "\"]");
  for (const std::string& text : all) {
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

// Objects may keep the text's order of keys; the rules are the same, and a
// value past the cap is refused before any of it is copied: an ordered
// object grows its member list by copying, one call per level of a member.
TEST(ReadJson, InTheTextsOrderUnderTheSameRules) {
  EXPECT_EQ(read_ordered_json(R"({"b":1,"a":[2],"c":{"z":0,"y":1}})")->dump(), R"({"b":1,"a":[2],"c":{"z":0,"y":1}})");
  const std::string a(5000, 'A');
  EXPECT_EQ(read_ordered_json(R"({"z":")" + a + R"(","y":")" + a + R"("})")->dump(),
            R"({"z":")" + a + R"(","y":")" + a + R"("})");
  const std::size_t levels = 300000;
  const std::string nest = std::string(levels, '[') + std::string(levels, ']');
  const std::vector<std::string> deep = {
      R"({"a":)" + nest + R"(,"b":1})",
      R"({"a":)" + nest + "}",
      "[" + nest + ",1]",
  };
  auto reason = [](const auto& read) { return read.ok() ? "read" : read.error(); };
  for (const std::string& text : deep) {
    EXPECT_EQ(reason(read_ordered_json(text)), too_deep_reason(128)) << text.substr(0, 8);
    EXPECT_EQ(reason(read_json(text)), too_deep_reason(128)) << text.substr(0, 8);
  }
  EXPECT_FALSE(read_ordered_json("\xEF\xBB\xBF{}").ok());
  EXPECT_FALSE(read_ordered_json(R"({"a":1,"a":2})", {.unique_top_level_keys = true}).ok());
}

// What is read never nests past the cap; a value built deeper in code still
// goes without one call per level.
TEST(ReadJson, AValueDeeperThanAnyReadIsDestroyedWithoutRecursing) {
  json root = json::array();
  json* inner = &root;
  for (int i = 0; i < 1000000; ++i) {
    inner->push_back(json::array());
    inner = &inner->back();
  }
  root = nullptr;
  EXPECT_TRUE(root.is_null());
}

// A lone UTF-16 surrogate escape is refused, or read as U+FFFD where asked,
// with where each was: the string, or the member whose key held it.
TEST(ReadJson, LoneSurrogatesAreRefusedOrMarked) {
  const std::string replacement = "\xEF\xBF\xBD";
  const std::string a(2000, 'A');
  struct Case {
    std::string text;
    std::vector<std::string> at;  // JSON pointers
  };
  const std::vector<Case> cases = {
      {R"({"a":"\ud800"})", {"/a"}},
      {R"(["x","y\uDC00z"])", {"/1"}},
      {R"({"k\udbff":1})", {"/k" + replacement}},
      {R"({"a":{"b":["\ud83d\ude00","\ud83d"]}})", {"/a/b/1"}},
      {R"("\ud800\ud83d\ude00\ude00")", {""}},
      {R"({"a":"\ud800","b":["\udc00",1],"c":{"d":"\ud800x"}})", {"/a", "/b/0", "/c/d"}},
      // after long texts, which the reader cuts, and keys, which it does not
      {R"({")" + a + R"(":")" + a + R"(","b":"\ud800","c":[")" + a + R"(","\udfff"]})", {"/b", "/c/1"}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_json(c.text).ok()) << c.text.substr(0, 40);
    auto marked = read_json_marking_lone_surrogates(c.text);
    ASSERT_TRUE(marked.ok()) << c.text.substr(0, 40) << ": " << marked.error();
    std::vector<std::string> at;
    for (const auto& pointer : marked->lone_surrogates) at.push_back(pointer.to_string());
    EXPECT_EQ(at, c.at) << c.text.substr(0, 40);
  }
  auto one = read_json_marking_lone_surrogates(R"(["\ud800", "\ud83d\ude00"])");
  EXPECT_EQ(one->value, json::array({replacement, "\xF0\x9F\x98\x80"}));
  // whole characters, and texts that only look like an escape, are read as they are
  const std::vector<std::string> whole = {R"(["\ud83d\ude00"])", R"(["\\ud800"])", R"({"\u00e9":"\uFFFD"})", "[1]"};
  for (const std::string& text : whole) {
    auto marked = read_json_marking_lone_surrogates(text);
    ASSERT_TRUE(marked.ok()) << text;
    EXPECT_TRUE(marked->lone_surrogates.empty()) << text;
    EXPECT_EQ(marked->value, read_json(text).value()) << text;
  }
  // the other rules hold as they do without the marks
  const std::vector<std::string> refused = {
      R"(["\ud800"] x)",
      std::string(129, '[') + R"("\ud800")" + std::string(129, ']'),
      R"(["\ud80"])",
      R"(["\ud800)",
  };
  for (const std::string& text : refused) {
    auto marked = read_json_marking_lone_surrogates(text);
    EXPECT_FALSE(marked.ok()) << text.substr(0, 40);
  }
  auto deep = read_json_marking_lone_surrogates(refused[1]);
  EXPECT_EQ(deep.ok() ? "read" : deep.error(), too_deep_reason(128));
}

}  // namespace
}  // namespace orvik
