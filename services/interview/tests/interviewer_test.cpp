#include <gtest/gtest.h>

#include "interview/interviewer.h"
#include "interview/plan.h"

namespace orvik::interview {
namespace {

using Strings = std::vector<std::string>;

const Strings kAnswers = {
    "做一个咖啡店的网站，可以在线点单", "店里的常客和店员", "早上上班前排队的时候", "现在都在店里排队口头点单",
    "先做点单和取餐提醒",             "输入饮品和杯型，输出取餐号", "两个月内上线，预算五万", "不做会员积分",
    "能下单；能收到取餐提醒",         "高峰期服务器扛不住",
};

std::size_t index_of(std::string_view slot) { return *slot_index(slot); }

TEST(Interviewer, AsksForEveryCardInOrderAndSumsUpWithAPlan) {
  Interviewer iv("Velka");
  Utterance hello = iv.open();
  EXPECT_NE(hello.text.find("我是Velka"), std::string::npos);
  EXPECT_TRUE(hello.text.ends_with(slots()[0].question));
  EXPECT_EQ(hello.emotion, "joy");

  for (std::size_t i = 0; i < kAnswers.size(); ++i) {
    Turn turn = iv.answer("  " + kAnswers[i] + "\n");
    ASSERT_EQ(turn.cards_updated.size(), 1u);
    EXPECT_EQ(turn.cards_updated[0].slot, slots()[i].name);
    EXPECT_EQ(turn.cards_updated[0].statement, kAnswers[i]);
    EXPECT_EQ(turn.cards_updated[0].status, "quoted");
    EXPECT_EQ(turn.turn_id, static_cast<int>(i) + 1);
    if (i + 1 < kAnswers.size()) {
      EXPECT_FALSE(turn.finished);
      EXPECT_EQ(turn.phase, "discovery");
      EXPECT_TRUE(turn.reply.text.ends_with(slots()[i + 1].question)) << turn.reply.text;
      EXPECT_FALSE(turn.plan);
    } else {
      EXPECT_TRUE(turn.finished);
      EXPECT_EQ(turn.phase, "wrapup");
      EXPECT_TRUE(turn.readiness.ready());
      ASSERT_TRUE(turn.plan);
      EXPECT_EQ((*turn.plan)["version"], 1);
      EXPECT_EQ((*turn.plan)["goals"], (Strings{"做一个咖啡店的网站", "可以在线点单", "先做点单和取餐提醒"}));
      EXPECT_EQ((*turn.plan)["acceptance_criteria"], (Strings{"能下单", "能收到取餐提醒"}));
      EXPECT_NE(turn.reply.text.find("想做成什么：做一个咖啡店的网站"), std::string::npos);
    }
  }
  EXPECT_EQ(iv.cards()[index_of("acceptance")].acceptance_criteria, (Strings{"能下单", "能收到取餐提醒"}));

  // After the summary nothing more is written down.
  Turn late = iv.answer("还有一件事");
  EXPECT_TRUE(late.finished);
  EXPECT_TRUE(late.cards_updated.empty());
  EXPECT_EQ(iv.cards().size(), kSlotCount);
}

TEST(Interviewer, AskedAgainOnceForARequiredCardPutOff) {
  Interviewer iv("");
  EXPECT_NE(iv.open().text.find("我是Quenna"), std::string::npos);
  Turn first = iv.answer("不知道。");
  EXPECT_EQ(first.cards_updated[0].status, "deferred");
  EXPECT_EQ(first.reply.emotion, "concerned");
  EXPECT_EQ(first.readiness.missing.front(), "goal");
  for (std::size_t i = 1; i + 1 < kAnswers.size(); ++i) iv.answer(kAnswers[i]);
  Turn last = iv.answer(kAnswers.back());
  EXPECT_FALSE(last.finished);
  EXPECT_EQ(last.phase, "followup");
  EXPECT_NE(last.reply.text.find("「想做成什么」"), std::string::npos);

  Turn again = iv.answer("Skip");
  EXPECT_TRUE(again.finished);
  EXPECT_FALSE(again.plan);
  EXPECT_EQ(again.readiness.missing, Strings{"goal"});
  EXPECT_NE(again.reply.text.find("还差「想做成什么」"), std::string::npos);
  EXPECT_FALSE(iv.plan());
}

TEST(Interviewer, CardEditsCheckTheRevisionAndSkipTheirQuestion) {
  Interviewer iv("Tovan");
  iv.open();
  const std::size_t actors = index_of("actors");
  EXPECT_EQ(std::get<StaleRevision>(iv.edit(actors, {"店员", "confirmed", 3, {}, {}})).current, 0);
  Card card = std::get<Card>(iv.edit(actors, {"  店员  ", "confirmed", 0, std::string("must"), Strings{"会用"}}));
  EXPECT_EQ(card.statement, "店员");
  EXPECT_EQ(card.revision, 1);
  EXPECT_EQ(card.acceptance_criteria, Strings{"会用"});
  EXPECT_EQ(std::get<StaleRevision>(iv.edit(actors, {"顾客", "confirmed", 0, {}, {}})).current, 1);

  // The actors question is not asked: the card is already there.
  Turn turn = iv.answer(kAnswers[0]);
  EXPECT_TRUE(turn.reply.text.ends_with(slots()[index_of("scenario")].question));
}

TEST(Interviewer, PlanWaitsForConflictsAndKeepsItsVersionUntilCardsChange) {
  Interviewer iv("Brisna");
  iv.open();
  for (const auto& a : kAnswers) iv.answer(a);
  ASSERT_TRUE(iv.plan());
  EXPECT_EQ((*iv.plan())["version"], 1);

  const std::size_t scope = index_of("scope");
  int revision = iv.cards()[scope].revision;
  iv.edit(scope, {"点单和外卖", "conflict", revision, {}, {}});
  EXPECT_EQ(iv.readiness().conflicts, Strings{"scope"});
  EXPECT_FALSE(iv.plan());
  iv.edit(scope, {"点单和外卖", "confirmed", revision + 1, {}, {}});
  auto plan = iv.plan();
  ASSERT_TRUE(plan);
  EXPECT_EQ((*plan)["version"], 2);
  EXPECT_EQ((*plan)["scope"], "点单和外卖");
}

TEST(Plan, MarkdownHoldsTheSectionsAndKeepsTableCellsWhole) {
  std::vector<Card> cards = {{"goal", "做网站 | 点单", "quoted", 1, "must", {}},
                             {"acceptance", "能下单", "confirmed", 2, "must", {"能下单", "能退款"}}};
  Json plan = build_plan(cards, "Velka", 3);
  std::string md = plan_markdown(plan, cards);
  EXPECT_EQ(md.rfind("# 需求实施方案 · 做网站 | 点单\n", 0), 0u);
  EXPECT_NE(md.find("版本：v3"), std::string::npos);
  EXPECT_NE(md.find("- [ ] 能下单\n- [ ] 能退款\n"), std::string::npos);
  EXPECT_NE(md.find("| 想做成什么 | 原话记录 | 做网站 \\| 点单 |"), std::string::npos);
  EXPECT_EQ(md.find("## 风险"), std::string::npos) << "empty sections are left out";
}

}  // namespace
}  // namespace orvik::interview
