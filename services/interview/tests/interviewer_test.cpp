/*
 * Holds the interviewer to its conversation: one question per card, a summary and plan at the end,
 * edits with revisions, and a state that can be taken out and restored. Most tests feed a list of
 * answers, one for each card in slot order, to answer() and check the returned Turn against the
 * slots and the answers themselves. Small text helpers cut UTF-8 into characters, so summaries and
 * plans can be checked for whole clauses without fixing their exact wording. The last tests run a
 * restored interviewer beside its original and feed restore() damaged states.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/json_read.h"
#include "core/utf8.h"
#include "interview/interviewer.h"
#include "interview/plan.h"
#include "support/interview_answers.h"

namespace orvik::interview {
namespace {

using Strings = std::vector<std::string>;

const Strings& kAnswers = test::kCoffeeShopAnswers;

// The lookup is dereferenced unchecked, so pass only the name of an existing slot.
std::size_t index_of(std::string_view slot) { return *slot_index(slot); }

TEST(Interviewer, AsksForEveryCardInOrderAndSumsUpWithAPlan) {
  Interviewer iv("Velka");
  Utterance hello = iv.open();
  EXPECT_NE(hello.text.find("我是Velka"), std::string::npos);
  EXPECT_TRUE(hello.text.ends_with(slots()[0].question));
  EXPECT_EQ(hello.emotion, "joy");

  for (std::size_t i = 0; i < kAnswers.size(); ++i) {
    // Blanks and a line break are put around the answer; the statement on the card must come back
    // without them.
    Turn turn = iv.answer("  " + kAnswers[i] + "\n");
    ASSERT_EQ(turn.cards_updated.size(), 1u);
    EXPECT_EQ(turn.cards_updated[0].slot, slots()[i].name);
    EXPECT_EQ(turn.cards_updated[0].statement, kAnswers[i]);
    EXPECT_EQ(turn.cards_updated[0].status, "quoted");
    // Turns count from 1 and the greeting is not one of them, so the answer at index 0 is turn 1.
    EXPECT_EQ(turn.turn_id, static_cast<int>(i) + 1);
    // Every answer but the last leads to the next slot's question; the last one brings the summary
    // and, for the first time, a plan.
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
      // The goals join two cards, what was said of the goal and what was said of the scope. The
      // comma inside the first does not split it.
      EXPECT_EQ((*turn.plan)["goals"], (Strings{"做一个咖啡店的网站，可以在线点单", "先做点单和取餐提醒"}));
      EXPECT_EQ((*turn.plan)["acceptance_criteria"], (Strings{"能下单", "能收到取餐提醒"}));
      EXPECT_NE(turn.reply.text.find("想做成什么：做一个咖啡店的网站"), std::string::npos);
    }
  }
  // The split into single criteria is kept on the card itself and not only in the plan.
  EXPECT_EQ(iv.cards()[index_of("acceptance")].acceptance_criteria, (Strings{"能下单", "能收到取餐提醒"}));

  // After the summary nothing more is written down.
  Turn late = iv.answer("还有一件事");
  // The late words get a reply, but the turn stays finished and no card changes.
  EXPECT_TRUE(late.finished);
  EXPECT_TRUE(late.cards_updated.empty());
  EXPECT_EQ(iv.cards().size(), kSlotCount);
}

// What was said, as a reloaded page shows it again: the greeting, then each
// answer as given and its reply; a long conversation keeps its latest lines.
TEST(Interviewer, KeepsTheConversationItsGreetingEachAnswerAndEachReply) {
  Interviewer iv("Velka");
  const Utterance hello = iv.open();
  const Turn first = iv.answer("  " + kAnswers[0] + "\n");
  const Turn second = iv.answer(kAnswers[1]);
  auto line = [](const Said& s) { return Strings{s.role, s.text, s.emotion}; };
  std::vector<Strings> said;
  for (const Said& s : iv.transcript()) said.push_back(line(s));
  EXPECT_EQ(said, (std::vector<Strings>{{"assistant", hello.text, "joy"},
                                        {"user", kAnswers[0], ""},
                                        {"assistant", first.reply.text, first.reply.emotion},
                                        {"user", kAnswers[1], ""},
                                        {"assistant", second.reply.text, second.reply.emotion}}));

  // Each answer adds two lines, the words and the reply, so this many answers overrun the limit.
  // The last line is then the reply to the last answer, and the line before it, at kMaxTranscript
  // - 2, is that answer, numbered kMaxTranscript - 1.
  for (std::size_t i = 0; i < kMaxTranscript; ++i) iv.answer("第 " + std::to_string(i) + " 句");
  ASSERT_EQ(iv.transcript().size(), kMaxTranscript);
  EXPECT_EQ(iv.transcript().back().role, "assistant");
  EXPECT_EQ(iv.transcript()[kMaxTranscript - 2].text, "第 " + std::to_string(kMaxTranscript - 1) + " 句");
}

// The UTF-8 text's characters, one string each.
Strings characters(std::string_view text) {
  Strings out;
  for (std::size_t i = 0; i < text.size();) {
    // Raised to at least 1 so the loop moves on even where the helper gives a length of 0. For
    // "店a" the lengths are 3 and 1, which gives two strings.
    const std::size_t len = std::max<std::size_t>(utf8_char_length(text, i), 1);
    out.emplace_back(text.substr(i, len));
    i += len;
  }
  return out;
}

// Takes a string and not a char, since a full-width mark such as "。" is three bytes in UTF-8.
bool is_mark(const std::string& c) {
  static const Strings marks = {"。", "，", "、", "；", "：", "！", "？", ",", ".", ";", ":", "!", "?", "…"};
  return std::find(marks.begin(), marks.end(), c) != marks.end();
}

// Without the commas, full stops and blanks it ends in.
std::string bare(std::string_view text) {
  // Question and exclamation marks stay, because they belong to what was said: "请假。。" becomes
  // "请假", while "主管！" is left as it is.
  Strings chars = characters(text);
  while (!chars.empty() &&
         (chars.back() == "。" || chars.back() == "，" || chars.back() == "；" || chars.back() == " "))
    chars.pop_back();
  std::string out;
  for (const auto& c : chars) out += c;
  return out;
}

// `part` is where `whole` begins, and `whole` goes on, if at all, with one of `ends`.
bool leads_up_to(std::string_view whole, std::string_view part, const Strings& ends) {
  // With "先做请假和审批；销假以后再说" as whole, "先做请假和审批" passes because "；" follows it, and "先做请假" fails
  // because "和" does. The size check comes before front(), which needs at least one character left
  // over.
  if (!whole.starts_with(part)) return false;
  if (part.size() == whole.size()) return true;
  const std::string next = characters(whole.substr(part.size())).front();
  return std::find(ends.begin(), ends.end(), next) != ends.end();
}

// Commas count here but not in kPartEnds. A title or a summary line may therefore stop at a comma,
// while a goal must run on to a stronger mark: "做一个咖啡店的网站，可以在线点单" is one goal, not two.
const Strings kClauseEnds = {"，", ",", "、", "；", ";", "。", "！", "？", "!", "?", "\n"};
const Strings kPartEnds = {"；", ";", "。", "！", "？", "!", "?", "\n"};

// What people answer: short notes, whole spoken sentences, and answers that
// end in marks or run on in one clause.
const std::vector<Strings> kAnswerSets = {
    kAnswers,
    orvik::test::kSpokenCoffeeShopAnswers,
    {"员工提交请假申请，主管审批。", "公司里的员工和主管！", "每次要请假的时候，", "现在是在群里发消息请假。。",
     "先做请假和审批；销假以后再说", "输入请假的日期和原因，输出审批结果", "一个月内上线。", "不做考勤统计。",
     "能提交申请。主管能批准或驳回。", "主管不看消息的话申请会一直卡着？"},
    {"做一个把仓库里每一件货物从入库到出库的整个过程全部记录下来并且随时能够按照批次和库位查到它现在在哪里的系统",
     "仓管员", "每天收货发货的时候", "现在用纸质单据登记", "先做入库和出库登记", "输入货物和库位，输出台账", "三个月",
     "不做财务结算", "账实相符", "扫码枪不好用"},
};

TEST(Interviewer, SummaryAndPlanSpeakInWholeSentences) {
  for (const Strings& answers : kAnswerSets) {
    Interviewer iv("Velka");
    iv.open();
    Turn last;
    // One answer for each card and none that puts a card off, so the interview must be finished
    // after the last without a follow-up question.
    for (const auto& a : answers) last = iv.answer(a);
    ASSERT_TRUE(last.finished) << answers[0];
    ASSERT_TRUE(last.plan) << answers[0];
    const std::string& summary = last.reply.text;

    const Strings chars = characters(summary);
    // Compares neighbours, so it starts at 1. An "…" as the second of a pair is let through; a
    // pair such as "。。" or "！。" is not.
    for (std::size_t i = 1; i < chars.size(); ++i)
      EXPECT_FALSE(is_mark(chars[i - 1]) && is_mark(chars[i]) && chars[i] != "…")
          << "doubled marks " << chars[i - 1] << chars[i] << " in " << summary;

    // Each card is read back as its leading whole clauses, in card order.
    std::size_t at = 0;
    // The position moves past each label as it is found, so labels out of slot order would make a
    // later search fail.
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
      const std::string head = std::string(slots()[slot].label) + "：";
      const std::size_t begin = summary.find(head, at);
      ASSERT_NE(begin, std::string::npos) << head << " in " << summary;
      at = begin + head.size();
      // A card's text runs up to the next label; the last card has none after it and ends where
      // the closing words on the required six begin.
      std::size_t end = slot + 1 < kSlotCount ? summary.find(std::string(slots()[slot + 1].label) + "：", at)
                                              : summary.find("必填的六项", at);
      ASSERT_NE(end, std::string::npos) << summary;
      std::string said = summary.substr(at, end - at);
      ASSERT_TRUE(said.ends_with("。") || said.ends_with("？") || said.ends_with("！") || said.ends_with("…")) << said;
      // The full stop is the summary's own and bare() drops it from the answer too, so it is taken
      // off before comparing. A question or exclamation mark is the speaker's and stays on both
      // sides.
      if (said.ends_with("。")) said.resize(said.size() - std::string("。").size());
      const std::string statement = bare(answers[slot]);
      // A shortened text may break off inside a clause, as an answer with no mark in it leaves no
      // better place; it only has to be a true beginning of the answer.
      if (said.ends_with("…")) {
        EXPECT_TRUE(statement.starts_with(said.substr(0, said.size() - std::string("…").size()))) << said;
      } else {
        EXPECT_TRUE(leads_up_to(statement, said, kClauseEnds)) << "「" << said << "」 of 「" << statement << "」";
      }
    }

    const Json& plan = *last.plan;
    const std::string title = plan["title"];
    ASSERT_TRUE(title.starts_with("需求实施方案 · ")) << title;
    const std::string named = title.substr(std::string("需求实施方案 · ").size());
    const std::string goal = bare(answers[0]);
    // The same rule as for a summary line: cut short with "…" it need only begin the goal,
    // otherwise it must end where a clause does.
    if (named.ends_with("…"))
      EXPECT_TRUE(goal.starts_with(named.substr(0, named.size() - std::string("…").size()))) << title;
    else
      EXPECT_TRUE(leads_up_to(goal, named, kClauseEnds)) << title;

    // Goals are whole parts of what was said of the goal and the scope.
    ASSERT_FALSE(plan["goals"].empty());
    for (const auto& item : plan["goals"]) {
      const std::string g = item;
      bool whole = false;
      for (const std::string& said : {answers[0], answers[4]}) {
        // The goal's words may occur more than once, so each place is tried until one is a whole
        // part. In "先做请假和审批；销假以后再说", "销假以后再说" counts, since it follows "；" and runs to the end.
        for (std::size_t from = said.find(g); from != std::string::npos && !whole; from = said.find(g, from + 1)) {
          // At position 0 there is no character before it, and the test for 0 comes first so that
          // back() is not called on an empty list.
          const bool starts = from == 0 || std::find(kPartEnds.begin(), kPartEnds.end(),
                                                     characters(said.substr(0, from)).back()) != kPartEnds.end();
          whole = starts && leads_up_to(std::string_view(said).substr(from), g, kPartEnds);
        }
      }
      EXPECT_TRUE(whole) << "goal 「" << g << "」 of " << answers[0] << " / " << answers[4];
    }
    for (const char* list : {"goals", "actors", "constraints", "non_goals", "acceptance_criteria", "risks"})
      for (const auto& item : plan[list]) {
        // An item must already be free of trailing stops and blanks, so bare() has nothing left to
        // remove.
        const std::string text = item;
        EXPECT_FALSE(text.empty()) << list;
        EXPECT_TRUE(text == bare(text)) << list << ": 「" << text << "」";
      }
    // One answer above ends in "。。", which must not reach the plan as it was typed.
    EXPECT_EQ(plan["problem_statement"].get<std::string>().find("。。"), std::string::npos)
        << plan["problem_statement"];
  }
}

// The interviewer speaks as itself under the client's name and never of
// itself as "she" or "he": the page alone knows the persona's gender.
TEST(Interviewer, OneNameAndNoPronounOfItsOwn) {
  for (const std::string name : {"Velka", "Tovan", "Brisna", "Quenna", ""}) {
    Interviewer iv(name);
    // An empty name stands for the default one, and the greeting, the plan and assistant_name()
    // must agree on it.
    const std::string shown = name.empty() ? std::string(kDefaultAssistantName) : name;
    std::string said = iv.open().text;
    EXPECT_NE(said.find("我是" + shown + "。"), std::string::npos) << said;
    Turn last;
    for (const auto& a : kAnswers) {
      last = iv.answer(a);
      said += last.reply.text;
    }
    ASSERT_TRUE(last.plan);
    EXPECT_EQ((*last.plan)["assistant_name"], shown);
    EXPECT_EQ(iv.assistant_name(), shown);
    EXPECT_EQ(said.find("她"), std::string::npos) << said;
    // "他" is allowed only as the start of "他们", which means they, so each place it occurs is
    // checked for the longer word.
    for (std::size_t he = said.find("他"); he != std::string::npos; he = said.find("他", he + 1))
      EXPECT_EQ(said.compare(he, std::string("他们").size(), "他们"), 0) << said;
  }
}

TEST(Interviewer, AskedAgainOnceForARequiredCardPutOff) {
  Interviewer iv("");
  EXPECT_NE(iv.open().text.find("我是Quenna"), std::string::npos);
  // Words that put the question off leave the card deferred and the goal listed as missing, but
  // the interview goes on to the next card.
  Turn first = iv.answer("不知道。");
  EXPECT_EQ(first.cards_updated[0].status, "deferred");
  EXPECT_EQ(first.reply.emotion, "concerned");
  EXPECT_EQ(first.readiness.missing.front(), "goal");
  // Stops one short of the end, so that the last answer's turn can be looked at by itself.
  for (std::size_t i = 1; i + 1 < kAnswers.size(); ++i) iv.answer(kAnswers[i]);
  Turn last = iv.answer(kAnswers.back());
  // Each card has been asked about, yet the required goal is open, so the last answer leads to a
  // follow-up and not to the summary.
  EXPECT_FALSE(last.finished);
  EXPECT_EQ(last.phase, "followup");
  EXPECT_NE(last.reply.text.find("「想做成什么」"), std::string::npos);

  // Putting it off a second time is accepted, here in English with a capital letter. The interview
  // ends, but a missing required card still means no plan.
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
  // An untouched card is at revision 0, so an edit that expects 3 is turned down and told the
  // current number. The card does not change: the next edit, expecting 0, goes through.
  EXPECT_EQ(std::get<StaleRevision>(iv.edit(actors, {"店员", "confirmed", 3, {}, {}})).current, 0);
  Card card = std::get<Card>(iv.edit(actors, {"  店员  ", "confirmed", 0, std::string("must"), Strings{"会用"}}));
  EXPECT_EQ(card.statement, "店员");
  EXPECT_EQ(card.revision, 1);
  EXPECT_EQ(card.acceptance_criteria, Strings{"会用"});
  // The edit just made raised the revision to 1, so the same expected 0 is now out of date.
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
  // plan() has been called more than once by now, and the version is still 1 because no card
  // changed in between.
  EXPECT_EQ((*iv.plan())["version"], 1);

  const std::size_t scope = index_of("scope");
  // Read from the card and not written as a number; each accepted edit raises it by one, which is
  // why the second edit below expects revision + 1.
  int revision = iv.cards()[scope].revision;
  iv.edit(scope, {"点单和外卖", "conflict", revision, {}, {}});
  EXPECT_EQ(iv.readiness().conflicts, Strings{"scope"});
  // A card in conflict holds the plan back even though the required cards are filled.
  EXPECT_FALSE(iv.plan());
  iv.edit(scope, {"点单和外卖", "confirmed", revision + 1, {}, {}});
  auto plan = iv.plan();
  ASSERT_TRUE(plan);
  // Two edits but one new version: while the card was in conflict no plan was made, so the number
  // goes from 1 to 2 and not to 3.
  EXPECT_EQ((*plan)["version"], 2);
  EXPECT_EQ((*plan)["scope"], "点单和外卖");
}

TEST(Plan, MarkdownHoldsTheSectionsAndKeepsTableCellsWhole) {
  // Built directly from two cards, without an interviewer. The bar in the goal and the cards left
  // out are what the checks below depend on.
  std::vector<Card> cards = {{"goal", "做网站 | 点单", "quoted", 1, "must", {}},
                             {"acceptance", "能下单", "confirmed", 2, "must", {"能下单", "能退款"}}};
  Json plan = build_plan(cards, "Velka", 3);
  std::string md = plan_markdown(plan, cards);
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // text begins with the title.
  EXPECT_EQ(md.rfind("# 需求实施方案 · 做网站 | 点单\n", 0), 0u);
  EXPECT_NE(md.find("版本：v3"), std::string::npos);
  EXPECT_NE(md.find("- [ ] 能下单\n- [ ] 能退款\n"), std::string::npos);
  // A bare bar would end the table cell, so it is escaped here, while the heading above keeps it
  // as it was said.
  EXPECT_NE(md.find("| 想做成什么 | 原话记录 | 做网站 \\| 点单 |"), std::string::npos);
  EXPECT_EQ(md.find("## 风险"), std::string::npos) << "empty sections are left out";
}

}  // namespace
}  // namespace orvik::interview

namespace orvik::interview {
namespace {

// What a turn said and changed, to compare two interviewers by.
std::string seen(const Turn& turn) {
  // Everything goes into one string, so a single comparison covers the turn and a failure prints
  // both sides whole. A turn without a plan gives null there.
  Json cards = Json::array();
  for (const Card& card : turn.cards_updated) cards.push_back(card.to_json());
  return Json{{"turn", turn.turn_id},
              {"reply", turn.reply.text},
              {"phase", turn.phase},
              {"finished", turn.finished},
              {"cards", cards},
              {"readiness", turn.readiness.to_json()},
              {"plan", turn.plan ? *turn.plan : Json(nullptr)}}
      .dump();
}

TEST(InterviewerState, AnInterviewerRestoredFromItsStateGoesOnAsTheOneItWasTakenFrom) {
  // Taken at every point of an interview, a card edited and a plan made on the way.
  for (std::size_t taken_at = 0; taken_at <= kAnswers.size(); ++taken_at) {
    SCOPED_TRACE(taken_at);
    Interviewer original("Velka");
    original.open();
    for (std::size_t i = 0; i < taken_at; ++i) original.answer(kAnswers[i]);
    // The answered goal card is at revision 1, which the edit must name to be accepted. It makes
    // this one state differ from what plain answers lead to.
    if (taken_at == 3) {
      const CardEdit edit{.statement = "改过的目标",
                          .status = "confirmed",
                          .expected_revision = 1,
                          .priority = {},
                          .acceptance_criteria = {}};
      ASSERT_TRUE(std::holds_alternative<Card>(original.edit(0, edit)));
    }
    // The state goes through text and back, as one that was stored would, and is read in an
    // order-keeping way because the comparison below is of whole states.
    std::optional<Interviewer> restored = Interviewer::restore(read_ordered_json(original.state().dump()).value());
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->state(), original.state());
    // Runs one answer past the last card, so the restored interviewer must also agree on what
    // happens after the summary.
    for (std::size_t i = taken_at; i < kAnswers.size() + 1; ++i) {
      const std::string words = i < kAnswers.size() ? kAnswers[i] : "再补一句";
      EXPECT_EQ(seen(restored->answer(words)), seen(original.answer(words))) << words;
    }
    // This covers the plan's version as well, so a restored interviewer may not start counting
    // again.
    EXPECT_EQ(restored->plan(), original.plan());
    EXPECT_EQ(restored->state(), original.state());
  }
}

TEST(InterviewerState, AStateItCouldNotHaveWrittenRestoresNothing) {
  Interviewer iv("Velka");
  iv.open();
  // Four answers leave the state in the middle of an interview, with filled and open cards and a
  // transcript of nine lines, the greeting and four pairs.
  for (std::size_t i = 0; i < 4; ++i) iv.answer(kAnswers[i]);
  const Json good = iv.state();
  // The unchanged state must restore first; otherwise the refusals below could come from something
  // other than the change.
  ASSERT_TRUE(Interviewer::restore(good));
  struct Case {
    std::string what;
    std::function<void(Json&)> change;
  };
  // Each case breaks one rule: the type of a field, its range, the order of the cards or a limit
  // on length. Of the pending values, 10 and -1 lie just outside the ten cards, at either end.
  const std::vector<Case> cases = {
      {"not an object", [](Json& s) { s = Json::array(); }},
      {"no name", [](Json& s) { s.erase("assistant_name"); }},
      {"a name that is a number", [](Json& s) { s["assistant_name"] = 7; }},
      {"a name too long", [](Json& s) { s["assistant_name"] = std::string(40, 'x'); }},
      {"an unknown phase", [](Json& s) { s["phase"] = "dreaming"; }},
      {"turns below zero", [](Json& s) { s["turns"] = -1; }},
      {"turns as text", [](Json& s) { s["turns"] = "3"; }},
      {"a card too few", [](Json& s) { s["cards"].erase(s["cards"].size() - 1); }},
      {"a card in another's place", [](Json& s) { std::swap(s["cards"][0], s["cards"][1]); }},
      {"a card of an unknown status", [](Json& s) { s["cards"][0]["status"] = "weird"; }},
      {"a card's statement too long", [](Json& s) { s["cards"][0]["statement"] = std::string(501, 'x'); }},
      {"a card's criteria not a list", [](Json& s) { s["cards"][0]["acceptance_criteria"] = "x"; }},
      {"asked not booleans", [](Json& s) { s["asked"][0] = 1; }},
      {"the pending card past the last", [](Json& s) { s["pending"] = 10; }},
      {"the pending card below the first", [](Json& s) { s["pending"] = -1; }},
      {"a plan that is no object", [](Json& s) { s["last_plan"] = "plan"; }},
      {"a line of an unknown speaker", [](Json& s) { s["transcript"][0]["role"] = "system"; }},
      {"a line that is no object", [](Json& s) { s["transcript"][0] = 3; }},
      {"more lines than are kept",
       [](Json& s) {
         // The copied line is a valid one, so only the number of lines is wrong: the nine already
         // there plus kMaxTranscript more.
         for (std::size_t i = 0; i < kMaxTranscript; ++i) s["transcript"].push_back(s["transcript"][0]);
       }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so changes do not add up, and the name of the case tells which
    // state was wrongly accepted.
    Json state = good;
    c.change(state);
    EXPECT_FALSE(Interviewer::restore(state)) << c.what;
  }
}

}  // namespace
}  // namespace orvik::interview
