/*
 * Pins down how text is cut into sentences, statements and leading clauses, mostly through tables
 * of an input and its exact result, with the input printed when a case fails.
 */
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
  // Marks stay with their sentence, and a mark alone still counts as one; line breaks split and
  // vanish.
  const Case cases[] = {
      {"你好，我是Quenna。接下来问几个问题！准备好了吗？",
       {"你好，我是Quenna。", "接下来问几个问题！", "准备好了吗？"}},
      {"Hello there. How are you? fine", {"Hello there.", "How are you?", "fine"}},
      {"版本 1.5 已发布。", {"版本 1.5 已发布。"}},  // a full stop inside a number ends nothing
      {"第一行\n第二行", {"第一行", "第二行"}},
      {"  。  ", {"。"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_sentences(c.text), c.sentences) << c.text;
}

TEST(Text, StatementsSplitBetweenWholeThoughtsOnly) {
  struct Case {
    std::string text;
    Strings parts;
  };
  // Commas inside a thought do not split it, while trailing commas and full stops are dropped; an
  // exclamation mark is kept. Marks alone give no statement.
  const Case cases[] = {
      {"能下单；能付款\n能退款。能评价！", {"能下单", "能付款", "能退款", "能评价！"}},
      {"员工提交请假申请，主管审批。", {"员工提交请假申请，主管审批"}},
      {"输入饮品、杯型和甜度", {"输入饮品、杯型和甜度"}},
      {"先做点单，；再做外卖，", {"先做点单", "再做外卖"}},
      {"  ；；。  ", {}},
      {"one thing. another", {"one thing", "another"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_statements(c.text), c.parts) << c.text;
}

TEST(Text, SentencesAndLeadingClausesEndInOneMark) {
  EXPECT_EQ(as_sentence("主管审批"), "主管审批。");
  EXPECT_EQ(as_sentence("主管审批。。 "), "主管审批。");
  EXPECT_EQ(as_sentence("主管审批，"), "主管审批。");
  EXPECT_EQ(as_sentence("真的吗？"), "真的吗？");
  EXPECT_EQ(as_sentence("没想好…"), "没想好…");
  EXPECT_EQ(as_sentence(""), "");
  struct Case {
    std::string text;
    std::size_t max;
    std::string lead;
  };
  // The limit counts characters, not bytes. In the second and third cases the first clause has 16
  // and the first two have 30 with their comma, so 24 keeps one clause and 36 keeps two. A first
  // clause over the limit can stay whole, as 10 characters do at 6, but 13 at 6 are cut to 6 and
  // an ellipsis.
  const Case cases[] = {
      {"做一个咖啡店的网站，可以在线点单。", 24, "做一个咖啡店的网站，可以在线点单"},
      {"我想做一个咖啡店用的线上点单网站，让顾客在手机上提前点好咖啡，到店以后直接取走。", 24,
       "我想做一个咖啡店用的线上点单网站"},
      {"我想做一个咖啡店用的线上点单网站，让顾客在手机上提前点好咖啡，到店以后直接取走，不用再排长队。", 36,
       "我想做一个咖啡店用的线上点单网站，让顾客在手机上提前点好咖啡"},
      {"能不能快一点？还有别的", 5, "能不能快一点？"},
      {"一二三四五六七八九十，好", 6, "一二三四五六七八九十"},
      {"一二三四五六七八九十一二三，好", 6, "一二三四五六…"},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_clauses(c.text, c.max), c.lead) << c.text;
}

}  // namespace
}  // namespace orvik::interview
