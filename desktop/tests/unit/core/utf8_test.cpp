/*
 * Checks the UTF-8 helpers on raw byte strings: which sequences count as valid, how bad bytes are
 * replaced, and which characters trimming removes from either end while leaving inner ones alone.
 */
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
      {"\xC0\xAF", false},              // overlong "/"
      {"\xE0\x80\xAF", false},          // overlong
      {"\xED\xA0\x80", false},          // surrogate
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"\xE4\xB8", false},              // cut short
      {"\x80", false},                  // lone continuation
      {std::string("a\0b", 3), true},   // NUL is valid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8, LossyReplacesEachBadByte) {
  // U+FFFD is EF BF BD, and the cut-short E4 B8 gives two of them, one per byte. The literals are
  // split because a hex escape would otherwise take the following b as another digit.
  EXPECT_EQ(lossy_utf8("a\xFF" "b\xE4\xB8"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(lossy_utf8("中"), "中");
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim("\u3000\u00A0 key\t\r\n\u2003"), "key");
  EXPECT_EQ(trim("\u200B x \u200B"), "\u200B x \u200B");  // zero-width space is not White_Space
  EXPECT_EQ(trim("  "), "");
  EXPECT_EQ(trim_start("\u3000a "), "a ");
  EXPECT_EQ(trim_end(" a\u3000"), " a");
  EXPECT_EQ(trim("a\u3000b"), "a\u3000b");
}

}  // namespace
}  // namespace orvik
