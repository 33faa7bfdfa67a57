/*
 * Builds the plan as JSON from the cards and renders such a plan as Markdown. build_plan() finds
 * cards by slot name and writes every key even when a card is absent, with an empty value in its
 * place. plan_markdown() reads those same keys, leaves out sections that are empty, and adds a
 * table of the cards passed beside the plan. A key renamed in one function has to be renamed in
 * the other.
 */
#include "interview/plan.h"

#include <algorithm>

#include "text/text.h"

namespace orvik::interview {

namespace {

// The pointer leads into the caller's vector, so it holds only while that vector is alive and
// unchanged.
const Card* find_card(const std::vector<Card>& cards, std::string_view slot) {
  auto it = std::find_if(cards.begin(), cards.end(), [&](const Card& c) { return c.slot == slot; });
  return it == cards.end() ? nullptr : &*it;
}

// An absent card reads as an empty statement, so callers need no separate case for optional slots.
std::string statement_of(const std::vector<Card>& cards, std::string_view slot) {
  const Card* card = find_card(cards, slot);
  return card ? card->statement : std::string();
}

std::vector<std::string> items_of(const std::vector<Card>& cards, std::string_view slot) {
  return split_statements(statement_of(cards, slot));
}

// The title names the goal by its leading clauses, never by a cut word.
constexpr std::size_t kTitleChars = 24;

std::string status_label(std::string_view status) {
  if (status == "quoted") return "原话记录";
  if (status == "confirmed") return "已确认";
  if (status == "inferred") return "我的推测";
  if (status == "deferred") return "以后再说";
  if (status == "conflict") return "有矛盾";
  // A status without a label is shown as it is.
  return std::string(status);
}

// An empty list adds nothing, not even its heading. The items must be strings, as
// get<std::string>() throws on anything else.
void list_section(std::string& md, std::string_view heading, const Json& items, std::string_view bullet = "- ") {
  if (!items.is_array() || items.empty()) return;
  md += "\n## ";
  md += heading;
  md += "\n\n";
  for (const auto& item : items) {
    md += bullet;
    md += item.get<std::string>();
    md += "\n";
  }
}

void text_section(std::string& md, std::string_view heading, const Json& text) {
  if (!text.is_string() || text.get<std::string>().empty()) return;
  md += "\n## ";
  md += heading;
  md += "\n\n";
  md += text.get<std::string>();
  md += "\n";
}

// Table cells hold one line without the column mark.
std::string cell(std::string text) {
  // A line break would end the table row, so each one becomes a blank.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  std::string out;
  for (char c : text) {
    // An unescaped bar would open a new column: "a|b" is written as "a\|b".
    if (c == '|')
      out += "\\|";
    else
      out += c;
  }
  return out;
}

}  // namespace

Json build_plan(const std::vector<Card>& cards, const std::string& assistant_name, int version) {
  const std::string goal = statement_of(cards, "goal");
  const std::string current = statement_of(cards, "current");
  std::vector<std::string> goals = split_statements(goal);
  // Scope items follow the goal's own and are dropped when the same text is already there. Three
  // goals and seven scope items, one of them a repeat, give nine, which the cap below cuts to
  // eight; the goal's items survive because they come first.
  for (auto& item : items_of(cards, "scope"))
    if (std::find(goals.begin(), goals.end(), item) == goals.end()) goals.push_back(std::move(item));
  if (goals.size() > 8) goals.resize(8);

  std::vector<std::string> acceptance;
  // The criteria list wins because an edit can set it apart from the statement; the statement is
  // split only when that list is empty.
  if (const Card* card = find_card(cards, "acceptance"))
    acceptance = card->acceptance_criteria.empty() ? split_statements(card->statement) : card->acceptance_criteria;

  Json plan;
  plan["title"] = "需求实施方案 · " + leading_clauses(goal, kTitleChars);
  plan["version"] = version;
  // The present way of working is added in brackets after the goal; its card is optional, and
  // without it the goal stands alone.
  plan["problem_statement"] =
      as_sentence(current.empty() ? goal : without_closing(goal) + "（现在的做法：" + without_closing(current) + "）");
  plan["goals"] = goals;
  plan["actors"] = items_of(cards, "actors");
  plan["scenario"] = statement_of(cards, "scenario");
  plan["scope"] = statement_of(cards, "scope");
  plan["inputs_outputs"] = statement_of(cards, "io");
  plan["constraints"] = items_of(cards, "constraints");
  plan["non_goals"] = items_of(cards, "nongoals");
  plan["acceptance_criteria"] = acceptance;
  plan["risks"] = items_of(cards, "risks");
  plan["assistant_name"] = assistant_name;
  return plan;
}

// The cards are passed as well because the plan holds no statuses. Title, version and name have
// fallbacks, but the section keys are read with [] on a const Json, which requires them to exist.
std::string plan_markdown(const Json& plan, const std::vector<Card>& cards) {
  std::string md = "# " + plan.value("title", std::string("需求实施方案")) + "\n\n";
  md += "版本：v" + std::to_string(plan.value("version", 1)) + "　访谈：" +
        plan.value("assistant_name", std::string()) + "\n";
  text_section(md, "问题陈述", plan["problem_statement"]);
  list_section(md, "目标", plan["goals"]);
  list_section(md, "用户", plan["actors"]);
  text_section(md, "使用场景", plan["scenario"]);
  text_section(md, "范围", plan["scope"]);
  text_section(md, "输入与输出", plan["inputs_outputs"]);
  list_section(md, "限制", plan["constraints"]);
  list_section(md, "这次不做", plan["non_goals"]);
  list_section(md, "验收标准", plan["acceptance_criteria"], "- [ ] ");
  list_section(md, "风险", plan["risks"]);
  md += "\n## 需求卡\n\n| 卡片 | 状态 | 内容 |\n|---|---|---|\n";
  // Going through the slots keeps the rows in script order whatever the order of the cards; slots
  // without a card get no row.
  for (const SlotInfo& slot : slots()) {
    const Card* card = find_card(cards, slot.name);
    if (!card) continue;
    md += "| " + std::string(slot.label) + " | " + status_label(card->status) + " | " + cell(card->statement) + " |\n";
  }
  return md;
}

}  // namespace orvik::interview
