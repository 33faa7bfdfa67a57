#include "core/utf8.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

TEST(Utf8, ValidityTable) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"中文\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE4\xB8", false},          // cut short
      {"\xC3", false},              // cut short
      {"咖啡 ok", true},
      {"\x80", false},                 // lone continuation
      {std::string("a\0b", 3), true},  // NUL is valid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  // Long ASCII runs are read in blocks: a character, bad byte or cut sequence
  // is found at any place in a block or in the bytes after the last one.
  for (std::size_t at = 0; at < 72; ++at) {
    const std::string before(at, 'a');
    const std::string after(at % 9, 'b');
    EXPECT_TRUE(is_valid_utf8(before + "中" + after)) << at;
    EXPECT_FALSE(is_valid_utf8(before + "\xFF" + after)) << at;
    EXPECT_FALSE(is_valid_utf8(before + after + "\xE4\xB8")) << at;
    EXPECT_EQ(lossy_utf8(before + "\x80" + after), before + "\xEF\xBF\xBD" + after) << at;
  }
}

TEST(Utf8, LossyReplacesEachBadByte) {
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b\xE4\xB8"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(lossy_utf8("中"), "中");
  // Each byte that starts no well-formed sequence is one U+FFFD, wherever it
  // falls against the runs of plain bytes.
  const std::string r = "\xEF\xBF\xBD";
  const std::string ascii(13, 'x');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"\xC0\x80", r + r},                  // overlong
      {"\xE0\x80\x80", r + r + r},          // overlong
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"x\xF0\x9F\x98", "x" + r + r + r},   // cut short at the end
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {ascii + "\xFF" + ascii + "\x80\x80", ascii + r + ascii + r + r},
      {"\xE4\xB8\xAD" + ascii + "\xE4\xB8" + ascii, "\xE4\xB8\xAD" + ascii + r + r + ascii},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(lossy_utf8(bytes), expected) << testing::PrintToString(bytes);
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim("\u3000\u00A0 key\t\r\n\u2003"), "key");
  EXPECT_EQ(trim("\u200B x \u200B"), "\u200B x \u200B");  // zero-width space is not White_Space
  EXPECT_EQ(trim("  "), "");
  EXPECT_EQ(trim_start("\u3000a "), "a ");
  EXPECT_EQ(trim_end(" a\u3000"), " a");
  EXPECT_EQ(trim("a\u3000b"), "a\u3000b");
}

TEST(Utf8, TrimBlanksRemovesAsciiWhiteSpaceAndTheIdeographicSpaceOnly) {
  EXPECT_EQ(trim_blanks("\u3000 你好 \n\u3000"), "你好");
  EXPECT_EQ(trim_blanks("\t\r\f\v x \u3000\u3000"), "x");
  EXPECT_EQ(trim_blanks("\u00A0x\u2003"), "\u00A0x\u2003");  // other white space stays
  EXPECT_EQ(trim_blanks("a\u3000b"), "a\u3000b");
  EXPECT_EQ(trim_blanks(" \u3000 "), "");
}

TEST(Utf8, CharactersAreCountedAndCutWhole) {
  EXPECT_EQ(utf8_length("咖啡a"), 3u);
  EXPECT_EQ(utf8_length(""), 0u);
  EXPECT_EQ(first_chars("咖啡店网站", 2), "咖啡");
  EXPECT_EQ(first_chars("ab", 5), "ab");
  EXPECT_EQ(first_chars("a\xF0\x9F\x98\x80"
                        "b",
                        2),
            "a\xF0\x9F\x98\x80");
  struct Case {
    std::string text;
    std::size_t at;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", 0, 1},    {"中", 0, 3},       {"\xF0\x9F\x98\x80", 0, 4}, {"a中", 1, 3}, {"\xE4\xB8", 0, 0},
      {"\x80", 0, 0}, {"\xC0\xAF", 0, 0}, {"\xED\xA0\x80", 0, 0},     {"a", 1, 0},   {"\xF4\x90\x80\x80", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utf8_char_length(c.text, c.at), c.length) << testing::PrintToString(c.text) << " at " << c.at;
}

}  // namespace
}  // namespace orvik
