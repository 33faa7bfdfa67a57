// Line splitting, UTF-8 prefixes and full lower-casing.
#include <gtest/gtest.h>

#include "core/text_lines.h"
#include "core/unicode_case.h"
#include "core/utf8.h"

namespace orvik {
namespace {

using Lines = std::vector<std::string_view>;

// A line ends at a line feed, and one carriage return directly before it goes too. A carriage
// return elsewhere is content, so "a\rb\r" is a single line of four bytes. A line feed at the very
// end opens no further line: "a\n\nb\n" gives three lines, not four.
TEST(SplitLines, LineFeedsCarriageReturnsAndTheLastLine) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\rb\r", {"a\rb\r"}},
      {"\r\n\r\n", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

// `cut` tells whether text was left out, not whether the count was reached: "abc" with a count of
// 3 is whole, "abcd" is cut. A count of 0 cuts "x" but not the empty text.
TEST(Utf8Prefix, CountsScalarValuesNotBytes) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string prefix;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"abc", 3, "abc", false}, {"abcd", 3, "abc", true}, {"审计日志", 2, "审计", true},
      {"a😀b", 2, "a😀", true},   {"", 0, "", false},       {"x", 0, "", true},
  };
  for (const auto& c : cases) {
    Utf8Prefix got = utf8_prefix(c.text, c.count);
    EXPECT_EQ(got.text, c.prefix) << c.text;
    EXPECT_EQ(got.cut, c.cut) << c.text;
  }
}

TEST(Utf8Prefix, CountsAcrossBlocksOfMixedWidths) {
  // 1, 3, 4 and 2 bytes: the characters fall on every offset of a block.
  const std::vector<std::string> piece = {"a", "\u5BA1", "\U0001F600", "\u00E9"};
  std::vector<std::string> chars;
  // One piece is 10 bytes, so 60 of them make 240 characters in 600 bytes.
  for (int i = 0; i < 60; ++i) chars.insert(chars.end(), piece.begin(), piece.end());
  std::string text;
  for (const auto& c : chars) text += c;
  // The counts run to 241, one past the end, so both an exact fit and a count too large must
  // return the whole text uncut.
  for (std::size_t count = 0; count <= chars.size() + 1; ++count) {
    std::string prefix;
    for (std::size_t i = 0; i < count && i < chars.size(); ++i) prefix += chars[i];
    Utf8Prefix got = utf8_prefix(text, count);
    EXPECT_EQ(got.text, prefix) << count;
    EXPECT_EQ(got.cut, count < chars.size()) << count;
  }
}

TEST(LowerCaseFull, AsciiAndBeyond) {
  struct Case {
    std::string in;
    std::string out;
  };
  // In the last case the invalid byte becomes U+FFFD and the letter after it is still lowered. Its
  // literals are split because "\xFFA" would be read as one hex escape.
  const std::vector<Case> cases = {
      {"ApiKEY", "apikey"},
      {"\u212AEY", "key"},    // KELVIN SIGN
      {"ΣΑΣ", "σας"},         // final sigma at the end of a word
      {"\u0130", "i\u0307"},  // full mapping: two code points
      {"ÄÖÜ-Token", "äöü-token"},
      {"\xFF"
       "A",
       "\uFFFD"
       "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(lower_case_full(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvik
