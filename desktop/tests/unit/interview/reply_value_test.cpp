// Reply values and their previews: what the page and the error texts see of
// a reply body.
#include <gtest/gtest.h>

#include "commands/interview/reply_value.h"

namespace orvik {
namespace {

using nlohmann::json;

// Counts repeats of the whole text, not characters: "需求" repeated 80 times is 160 characters.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(ReplyValue, BodiesBecomeValues) {
  struct Case {
    std::string body;
    json proxy;
    json plain;
  };
  // The two functions differ only for blank bodies: the proxies' gives an empty object, the plain
  // one the text itself. A byte order mark is kept, so the "{}" behind it stays text. So do 129
  // nested arrays, although they are valid JSON.
  const std::vector<Case> cases = {
      {"", json::object(), ""},
      {" \n\t\u3000", json::object(), " \n\t\u3000"},
      {" {\"b\":1,\"a\":2}\n", {{"a", 2}, {"b", 1}}, {{"a", 2}, {"b", 1}}},
      {"ok", "ok", "ok"},
      {" ok ", " ok ", " ok "},
      {"\xEF\xBB\xBF{}", "\uFEFF{}", "\uFEFF{}"},
      {"caf\xE9", "caf\uFFFD", "caf\uFFFD"},
      {repeat("[", 129) + repeat("]", 129), repeat("[", 129) + repeat("]", 129), repeat("[", 129) + repeat("]", 129)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proxy_reply_value(c.body), c.proxy) << c.body;
    EXPECT_EQ(reply_value(c.body), c.plain) << c.body;
  }
}

TEST(ReplyValue, PreviewsAreShortPlainText) {
  struct Case {
    json value;
    std::string preview;
  };
  // Control characters go before the 160-character cut, so 50 leading line breaks use up none of
  // it. The no-break space U+00A0 stays.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {json::object(), "{}"},
      {42, "42"},
      {{{"z", {1, "\n"}}, {"a", nullptr}}, "{\"a\":null,\"z\":[1,\"\\n\"]}"},
      {"a\tb\r\nc\x7f"
       "d\u0085e\u009f"
       "f\u00a0g",
       "abcdef\u00a0g"},
      {repeat("需求", 100), repeat("需求", 80)},
      {repeat("\n", 50) + repeat("x", 200), repeat("x", 160)},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_preview(c.value), c.preview) << c.value;
}

}  // namespace
}  // namespace orvik
