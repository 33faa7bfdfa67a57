/*
 * Runs the scripted interview over a fixed table of slots. open() greets and asks for the first
 * slot, then each answer() goes through take(), which stores the words on the pending card and
 * chooses between the next question, a second try and the summary. The cards, the asked flags and
 * the pending slot are the shared state, and edit() changes cards beside the script without moving
 * it. open() has to come before answer(), because take() stores nothing while no slot is pending.
 * A plan is built only when readiness() reports nothing missing and no conflict.
 */
#include "interview/interviewer.h"

#include <algorithm>
#include <cctype>

#include "core/utf8.h"
#include "interview/plan.h"
#include "text/text.h"

namespace orvik::interview {

namespace {

constexpr std::array<std::string_view, 5> kAcknowledgements = {"好的，记下了。", "明白了。", "嗯，这一点很关键。",
                                                               "了解。", "好，清楚了。"};

// Answers that put a card off rather than fill it.
constexpr std::array<std::string_view, 14> kPutOff = {"跳过",     "先跳过",   "不知道",     "不清楚",      "没想好",
                                                      "还没想好", "以后再说", "再说",       "skip",        "pass",
                                                      "next",     "no idea",  "don't know", "i don't know"};

// The whole answer has to match, not a part of it: "Skip!" puts the card off, while "skip the
// login page" is kept as a real answer.
bool puts_off(std::string_view text) {
  std::string t(trim_blanks(text));
  // Closing marks do not change the meaning.
  for (std::string_view mark : {"。", "！", "？", ".", "!", "?", "…"}) {
    // The Chinese marks take several bytes in UTF-8, so a mark is compared and cut as a whole;
    // dropping single bytes would leave a broken character.
    while (t.size() >= mark.size() && t.compare(t.size() - mark.size(), mark.size(), mark) == 0)
      t.resize(t.size() - mark.size());
  }
  // The cast matters because tolower() is undefined for negative values, which the bytes of
  // Chinese text can be where char is signed.
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(kPutOff.begin(), kPutOff.end(), t) != kPutOff.end();
}

std::string priority_of(std::size_t slot) { return slots()[slot].required ? "must" : "should"; }

// How much of a card the summary reads back: whole clauses up to this many characters.
constexpr std::size_t kSummaryChars = 40;

// A card in conflict counts as answered here, so the script does not ask for it again; readiness()
// reports it separately.
bool counts(const std::optional<Card>& card) { return card && !card->statement.empty() && card->status != "deferred"; }

}  // namespace

Json Card::to_json() const {
  Json j;
  j["slot"] = slot;
  if (auto index = slot_index(slot)) j["label"] = std::string(slots()[*index].label);
  j["statement"] = statement;
  j["status"] = status;
  j["revision"] = revision;
  j["priority"] = priority;
  j["acceptance_criteria"] = acceptance_criteria;
  return j;
}

Json Readiness::to_json() const {
  Json j;
  j["ready"] = ready();
  j["missing"] = missing;
  j["conflicts"] = conflicts;
  j["required"] = required;
  return j;
}

Interviewer::Interviewer(std::string assistant_name) : assistant_name_(std::move(assistant_name)) {
  if (trim_blanks(assistant_name_).empty()) assistant_name_ = std::string(kDefaultAssistantName);
}

// The sentences are split off before the text is moved; the other way round they would come from
// an emptied string.
Utterance Interviewer::say(std::string text, std::string emotion, std::string intensity) const {
  Utterance u;
  u.sentences = split_sentences(text);
  u.text = std::move(text);
  u.emotion = std::move(emotion);
  u.intensity = std::move(intensity);
  return u;
}

// next_question() also marks the slot as pending, which is what lets the first answer() land on a
// card. With no slot left to ask for, only the greeting is said.
Utterance Interviewer::open() {
  std::optional<std::size_t> first = next_question();
  std::string text =
      "你好，我是" + assistant_name_ + "。接下来我会问你几个问题，把你的想法整理成一份能落地的需求方案。";
  if (first) text += std::string(slots()[*first].question);
  phase_ = "opening";
  Utterance hello = say(std::move(text), "joy", "high");
  record({"assistant", hello.text, hello.emotion});
  return hello;
}

// Lines arrive one at a time, so dropping one is enough to stay at the cap. A greeting and 100
// answers with their replies make 201 lines, so the greeting is the first to go.
void Interviewer::record(Said said) {
  transcript_.push_back(std::move(said));
  if (transcript_.size() > kMaxTranscript) transcript_.pop_front();
}

// Marks the slot as asked while handing it out, so a slot is offered here once at most. Slots
// already filled through edit() are passed over. When none is left, pending_ is cleared, and a
// caller that goes on asking must set it again.
std::optional<std::size_t> Interviewer::next_question() {
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (!asked_[i] && !counts(cards_[i])) {
      asked_[i] = true;
      pending_ = i;
      return i;
    }
  }
  pending_.reset();
  return std::nullopt;
}

Turn Interviewer::answer(std::string_view words) {
  Turn turn = take(words);
  record({"user", std::string(trim_blanks(words)), ""});
  record({"assistant", turn.reply.text, turn.reply.emotion});
  return turn;
}

Turn Interviewer::take(std::string_view words) {
  Turn turn;
  turn.turn_id = ++turns_;
  const std::string text = first_chars(trim_blanks(words), kMaxStatementChars);

  // Once the interview is over, or before any question was asked, the words change no card, though
  // the turn still gets its own number.
  if (finished_ || !pending_) {
    turn.reply =
        say("这场访谈已经整理完了。想改哪张卡，直接点开改就行；想重新来，可以点「开始新访谈」。", "neutral", "low");
    turn.phase = phase_;
    turn.finished = finished_;
    turn.readiness = readiness();
    return turn;
  }

  const std::size_t slot = *pending_;
  // An empty answer is not a put-off: it is stored as "quoted" with an empty statement, which
  // counts() rejects, so a required card is still asked for again.
  const bool put_off = puts_off(text);
  // A card from an earlier try or edit is carried on with its priority and revision; a new one
  // starts at revision 0 and becomes 1 below.
  Card card = cards_[slot].value_or(Card{std::string(slots()[slot].name), "", "", 0, priority_of(slot), {}});
  card.statement = text;
  card.status = put_off ? "deferred" : "quoted";
  card.revision += 1;
  if (slots()[slot].name == "acceptance" && !put_off) {
    card.acceptance_criteria = split_statements(text);
    if (card.acceptance_criteria.size() > kMaxCriteria) card.acceptance_criteria.resize(kMaxCriteria);
  }
  // Stored before the next question is chosen, since both searches below judge the cards through
  // counts().
  cards_[slot] = card;
  turn.cards_updated.push_back(card);

  // turns_ is at least 1 here, so the index starts at 0: turns 1 to 5 use the five phrases in
  // order and turn 6 starts over.
  std::string lead =
      put_off ? "好，这块先放一放，之后随时可以补。"
              : std::string(kAcknowledgements[static_cast<std::size_t>(turns_ - 1) % kAcknowledgements.size()]);
  std::string emotion = put_off ? "concerned" : "curious";
  std::string intensity = put_off ? "low" : "mid";

  if (std::optional<std::size_t> next = next_question()) {
    phase_ = "discovery";
    turn.reply = say(lead + std::string(slots()[*next].question), emotion, intensity);
  } else {
    // Once through the script: one more try for each required card still missing.
    std::optional<std::size_t> again;
    // Takes the first required slot still open, and asked_again_ limits each to one retry. A user
    // who skips everything therefore gets ten questions and six retries before the interview ends.
    for (std::size_t i = 0; i < kSlotCount && !again; ++i)
      if (slots()[i].required && !counts(cards_[i]) && !asked_again_[i]) again = i;
    if (again) {
      asked_again_[*again] = true;
      // next_question() has just cleared pending_, so without this the answer to the retry would
      // be lost.
      pending_ = *again;
      phase_ = "followup";
      turn.reply = say(lead + "还有一块没聊清楚：「" + std::string(slots()[*again].label) + "」。" +
                           std::string(slots()[*again].question),
                       "thinking", "mid");
    } else {
      pending_.reset();
      finished_ = true;
      phase_ = "wrapup";
      // Empty when required cards are still missing: the interview finishes all the same, and
      // plan() can succeed later once edits fill the gaps.
      turn.plan = plan();
      turn.reply = say(summary(), "affirming", "high");
    }
  }
  turn.phase = phase_;
  turn.finished = finished_;
  turn.readiness = readiness();
  return turn;
}

std::string Interviewer::summary() const {
  std::string text = "好，我们聊得差不多了，我来总结一下。";
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (!counts(cards_[i])) continue;
    text += std::string(slots()[i].label) + "：" + as_sentence(leading_clauses(cards_[i]->statement, kSummaryChars));
  }
  Readiness r = readiness();
  if (r.ready()) {
    text += "必填的六项都齐了，方案已经整理好，可以导出，也可以直接开工。";
  } else {
    std::vector<std::string> labels;
    // The names come from slots() by way of readiness(), so the lookup always finds them.
    for (const auto& name : r.missing) labels.emplace_back(slots()[*slot_index(name)].label);
    for (const auto& name : r.conflicts) labels.emplace_back(slots()[*slot_index(name)].label);
    std::string joined;
    for (std::size_t i = 0; i < labels.size(); ++i) joined += (i ? "、" : "") + labels[i];
    text += "还差「" + joined + "」，在右边的卡片上补上之后就能生成方案。";
  }
  return text;
}

// Applies a change only if the caller saw the latest revision, 0 standing for a card that does not
// exist yet. With the card at 3, an edit expecting 2 changes nothing and gets StaleRevision{3}.
// The slot must be below kSlotCount, and the status one of kCardStatuses, or restore() will refuse
// the saved state.
std::variant<Card, StaleRevision> Interviewer::edit(std::size_t slot, const CardEdit& change) {
  std::optional<Card>& held = cards_[slot];
  const int current = held ? held->revision : 0;
  if (change.expected_revision != current) return StaleRevision{current};
  Card card = held.value_or(Card{std::string(slots()[slot].name), "", "", 0, priority_of(slot), {}});
  card.statement = first_chars(trim_blanks(change.statement), kMaxStatementChars);
  card.status = change.status;
  card.revision = current + 1;
  if (change.priority) card.priority = *change.priority;
  if (change.acceptance_criteria) {
    card.acceptance_criteria = *change.acceptance_criteria;
    if (card.acceptance_criteria.size() > kMaxCriteria) card.acceptance_criteria.resize(kMaxCriteria);
  }
  held = card;
  return card;
}

// A conflict blocks readiness on optional cards too, whereas an optional card that is absent or
// deferred does not.
Readiness Interviewer::readiness() const {
  Readiness r;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    const std::string name(slots()[i].name);
    if (slots()[i].required) {
      r.required.push_back(name);
      if (!counts(cards_[i])) r.missing.push_back(name);
    }
    if (cards_[i] && cards_[i]->status == "conflict") r.conflicts.push_back(name);
  }
  return r;
}

std::vector<Card> Interviewer::cards() const {
  std::vector<Card> out;
  for (const auto& card : cards_)
    if (card) out.push_back(*card);
  return out;
}

// One entry per slot, such as "1,-,2," for the first three. Every change to a card raises its
// revision, so equal signatures mean unchanged cards.
std::string Interviewer::cards_signature() const {
  std::string sig;
  for (const auto& card : cards_) sig += card ? std::to_string(card->revision) + "," : "-,";
  return sig;
}

// Asking twice without a change returns the same plan and version; any new revision leads to a
// rebuild with the next version. While not ready it returns nothing, but last_plan_ keeps the
// earlier plan.
std::optional<Json> Interviewer::plan() {
  if (!readiness().ready()) return std::nullopt;
  const std::string signature = cards_signature();
  if (last_plan_ && signature == last_plan_signature_) return last_plan_;
  std::vector<Card> counted;
  for (const auto& card : cards_)
    if (counts(card)) counted.push_back(*card);
  last_plan_ = build_plan(counted, assistant_name_, ++plan_version_);
  last_plan_signature_ = signature;
  return last_plan_;
}

}  // namespace orvik::interview
