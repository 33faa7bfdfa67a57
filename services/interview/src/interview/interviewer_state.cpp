// The interviewer's whole state as JSON, and back: what a service started
// again reads from its state folder, so every value is checked as it is
// read, as from any file.
#include "durable/kept_json.h"
#include "interview/interviewer.h"

namespace orvik::interview {

namespace {

using kept::count;
using kept::flag;
using kept::list;
using kept::member;
using kept::NotKept;
using kept::one_of;
using kept::text;

constexpr std::size_t kMostChars = 4000;  // a reply, a summary: far more than any
// Keeps turns, revisions and plan versions far inside the range of int, so the casts in restore()
// lose nothing.
constexpr int kMostCount = 1'000'000;
// Has to list every phase the interviewer sets; a state saved in a phase absent here would be
// refused on restore.
constexpr std::array<std::string_view, 4> kPhases = {"opening", "discovery", "followup", "wrapup"};
constexpr std::array<std::string_view, 2> kRoles = {"assistant", "user"};

}  // namespace

// The keys written here are the ones restore() reads, so the two must change together.
Json Interviewer::state() const {
  Json cards = Json::array();
  for (const auto& card : cards_) {
    // An empty slot is written as null rather than left out, so that an entry's position remains
    // its slot index.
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

// Fills a fresh interviewer and hands it out only when every check has passed, so a bad value
// never yields a half-restored one. Only NotKept is turned into nothing here.
std::optional<Interviewer> Interviewer::restore(const Json& state) {
  try {
    Interviewer it(text(state, "assistant_name", 32));
    it.phase_ = one_of(state, "phase", kPhases);
    it.finished_ = flag(state, "finished");
    it.turns_ = static_cast<int>(count(state, "turns", kMostCount));
    const Json& cards = list(state, "cards", kSlotCount);
    const Json& asked = list(state, "asked", kSlotCount);
    const Json& asked_again = list(state, "asked_again", kSlotCount);
    // The loop below indexes all three arrays by slot, and reading past the end of a const Json
    // array is undefined, so the sizes must match exactly.
    if (cards.size() != kSlotCount || asked.size() != kSlotCount || asked_again.size() != kSlotCount)
      throw NotKept("not one entry per card");
    for (std::size_t i = 0; i < kSlotCount; ++i) {
      // Checked first because get<bool>() on another type throws the JSON library's own exception,
      // which the catch below does not take.
      if (!asked[i].is_boolean() || !asked_again[i].is_boolean()) throw NotKept("asked is no boolean");
      it.asked_[i] = asked[i].get<bool>();
      it.asked_again_[i] = asked_again[i].get<bool>();
      // The flags are read before this skip, since a slot can have been asked without having a
      // card: right after open() the first one is in that state.
      if (cards[i].is_null()) continue;
      Card card;
      card.slot = text(cards[i], "slot", 32);
      // The interviewer finds cards by position but the plan finds them by name, so both have to
      // agree.
      if (card.slot != slots()[i].name) throw NotKept("a card in another card's place");
      card.statement = text(cards[i], "statement", kMaxStatementChars);
      card.status = text(cards[i], "status", 16);
      if (!is_card_status(card.status)) throw NotKept("an unknown card status");
      card.revision = static_cast<int>(count(cards[i], "revision", kMostCount));
      card.priority = text(cards[i], "priority", 16);
      card.acceptance_criteria = kept::texts(cards[i], "acceptance_criteria", kMaxCriteria, kMaxStatementChars);
      it.cards_[i] = std::move(card);
    }
    if (const Json& pending = member(state, "pending"); !pending.is_null()) {
      // The largest index allowed is 9, because take() uses pending_ on the cards and slots
      // without checking it again.
      it.pending_ = static_cast<std::size_t>(count(state, "pending", kSlotCount - 1));
    }
    if (const Json& plan = member(state, "last_plan"); !plan.is_null()) {
      if (!plan.is_object()) throw NotKept("the plan is no object");
      it.last_plan_ = plan;
    }
    // Ample room: a revision of at most 1000000 takes seven digits and a comma, so ten slots need
    // 80 characters of the 160.
    it.last_plan_signature_ = text(state, "last_plan_signature", 16 * kSlotCount);
    it.plan_version_ = static_cast<int>(count(state, "plan_version", kMostCount));
    // The same cap that record() keeps, so a full transcript can be read back.
    for (const Json& line : list(state, "transcript", kMaxTranscript)) {
      Said said;
      said.role = one_of(line, "role", kRoles);
      said.text = text(line, "text", kMostChars);
      said.emotion = text(line, "emotion", 32);
      it.transcript_.push_back(std::move(said));
    }
    return it;
  } catch (const NotKept&) {
    return std::nullopt;
  }
}

}  // namespace orvik::interview
