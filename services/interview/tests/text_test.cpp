#include <gtest/gtest.h>

#include "text/text.h"

namespace orvik::interview {
namespace {

using Strings = std::vector<std::string>;

TEST(Text, SentencesKeepTheirMarksAndDropBlanks) {
  struct Case {
    std::string text;
    Strings sentences;
  };
  const Case cases[] = {
      {"你好，我是Quenna。接下来问几个问题！准备好了吗？", {"你好，我是Quenna。", "接下来问几个问题！", "准备好了吗？"}},
      {"Hello there. How are you? fine", {"Hello there.", "How are you?", "fine"}},
      {"版本 1.5 已发布。", {"版本 1.5 已发布。"}},  // a full stop inside a number ends nothing
      {"第一行\n第二行", {"第一行", "第二行"}},
      {"  。  ", {"。"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_sentences(c.text), c.sentences) << c.text;
}

TEST(Text, ItemsSplitAtListMarks) {
  EXPECT_EQ(split_items("能下单；能付款,能退款、 能评价\n"), (Strings{"能下单", "能付款", "能退款", "能评价"}));
  EXPECT_EQ(split_items("  ；；  "), Strings{});
  EXPECT_EQ(split_items("one thing"), Strings{"one thing"});
}

TEST(Text, CharactersAreCountedAndCutWhole) {
  EXPECT_EQ(char_count("咖啡a"), 3u);
  EXPECT_EQ(cut_chars("咖啡店网站", 2), "咖啡");
  EXPECT_EQ(cut_chars("ab", 5), "ab");
  EXPECT_EQ(trim("\u3000 你好 \n\u3000"), "你好");
}

TEST(Text, MalformedUtf8IsNoticed) {
  EXPECT_TRUE(valid_utf8("咖啡 ok"));
  EXPECT_FALSE(valid_utf8("\xC3"));              // cut short
  EXPECT_FALSE(valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

}  // namespace
}  // namespace orvik::interview
