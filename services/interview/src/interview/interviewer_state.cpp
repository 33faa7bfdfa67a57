// The interviewer's whole state as JSON, and back: what a service started
// again reads from its state folder, so every value is checked as it is
// read, as from any file.
#include <algorithm>
#include <stdexcept>

#include "core/utf8.h"
#include "interview/interviewer.h"

namespace orvik::interview {

namespace {

struct NotAState : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const Json& member(const Json& object, const char* key) {
  if (!object.is_object()) throw NotAState("not an object");
  auto it = object.find(key);
  if (it == object.end()) throw NotAState(std::string("no ") + key);
  return *it;
}

std::string text(const Json& object, const char* key, std::size_t max_chars) {
  const Json& value = member(object, key);
  if (!value.is_string()) throw NotAState(std::string(key) + " is no text");
  std::string out = value.get<std::string>();
  if (!is_valid_utf8(out) || utf8_length(out) > max_chars) throw NotAState(std::string(key) + " is too long");
  return out;
}

int count(const Json& object, const char* key, int most) {
  const Json& value = member(object, key);
  if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > most)
    throw NotAState(std::string(key) + " is out of range");
  return value.get<int>();
}

bool flag(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) throw NotAState(std::string(key) + " is no boolean");
  return value.get<bool>();
}

const Json& list(const Json& object, const char* key, std::size_t most) {
  const Json& value = member(object, key);
  if (!value.is_array() || value.size() > most) throw NotAState(std::string(key) + " is no list of its size");
  return value;
}

template <class Allowed>
std::string one_of(const Json& object, const char* key, const Allowed& allowed) {
  std::string value = text(object, key, 64);
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end())
    throw NotAState(std::string(key) + " is unknown");
  return value;
}

constexpr std::size_t kMostChars = 4000;  // a reply, a summary: far more than any
constexpr int kMostCount = 1'000'000;
constexpr std::array<std::string_view, 4> kPhases = {"opening", "discovery", "followup", "wrapup"};
constexpr std::array<std::string_view, 2> kRoles = {"assistant", "user"};

}  // namespace

Json Interviewer::state() const {
  Json cards = Json::array();
  for (const auto& card : cards_) {
    if (!card) {
      cards.push_back(nullptr);
      continue;
    }
    cards.push_back(Json{{"slot", card->slot},
                         {"statement", card->statement},
                         {"status", card->status},
                         {"revision", card->revision},
                         {"priority", card->priority},
                         {"acceptance_criteria", card->acceptance_criteria}});
  }
  Json said = Json::array();
  for (const Said& line : transcript_)
    said.push_back(Json{{"role", line.role}, {"text", line.text}, {"emotion", line.emotion}});
  return Json{{"assistant_name", assistant_name_},
              {"phase", phase_},
              {"finished", finished_},
              {"turns", turns_},
              {"cards", std::move(cards)},
              {"asked", asked_},
              {"asked_again", asked_again_},
              {"pending", pending_ ? Json(*pending_) : Json(nullptr)},
              {"last_plan", last_plan_ ? *last_plan_ : Json(nullptr)},
              {"last_plan_signature", last_plan_signature_},
              {"plan_version", plan_version_},
              {"transcript", std::move(said)}};
}

std::optional<Interviewer> Interviewer::restore(const Json& state) {
  try {
    Interviewer it(text(state, "assistant_name", 32));
    it.phase_ = one_of(state, "phase", kPhases);
    it.finished_ = flag(state, "finished");
    it.turns_ = count(state, "turns", kMostCount);
    const Json& cards = list(state, "cards", kSlotCount);
    const Json& asked = list(state, "asked", kSlotCount);
    const Json& asked_again = list(state, "asked_again", kSlotCount);
    if (cards.size() != kSlotCount || asked.size() != kSlotCount || asked_again.size() != kSlotCount)
      throw NotAState("not one entry per card");
    for (std::size_t i = 0; i < kSlotCount; ++i) {
      if (!asked[i].is_boolean() || !asked_again[i].is_boolean()) throw NotAState("asked is no boolean");
      it.asked_[i] = asked[i].get<bool>();
      it.asked_again_[i] = asked_again[i].get<bool>();
      if (cards[i].is_null()) continue;
      Card card;
      card.slot = text(cards[i], "slot", 32);
      if (card.slot != slots()[i].name) throw NotAState("a card in another card's place");
      card.statement = text(cards[i], "statement", kMaxStatementChars);
      card.status = text(cards[i], "status", 16);
      if (!is_card_status(card.status)) throw NotAState("an unknown card status");
      card.revision = count(cards[i], "revision", kMostCount);
      card.priority = text(cards[i], "priority", 16);
      for (const Json& line : list(cards[i], "acceptance_criteria", kMaxCriteria)) {
        if (!line.is_string() || utf8_length(line.get<std::string>()) > kMaxStatementChars)
          throw NotAState("an acceptance criterion is no text");
        card.acceptance_criteria.push_back(line.get<std::string>());
      }
      it.cards_[i] = std::move(card);
    }
    if (const Json& pending = member(state, "pending"); !pending.is_null()) {
      it.pending_ = static_cast<std::size_t>(count(state, "pending", static_cast<int>(kSlotCount) - 1));
    }
    if (const Json& plan = member(state, "last_plan"); !plan.is_null()) {
      if (!plan.is_object()) throw NotAState("the plan is no object");
      it.last_plan_ = plan;
    }
    it.last_plan_signature_ = text(state, "last_plan_signature", 16 * kSlotCount);
    it.plan_version_ = count(state, "plan_version", kMostCount);
    for (const Json& line : list(state, "transcript", kMaxTranscript)) {
      Said said;
      said.role = one_of(line, "role", kRoles);
      said.text = text(line, "text", kMostChars);
      said.emotion = text(line, "emotion", 32);
      it.transcript_.push_back(std::move(said));
    }
    return it;
  } catch (const NotAState&) {
    return std::nullopt;
  }
}

}  // namespace orvik::interview
