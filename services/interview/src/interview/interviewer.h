#pragma once
// The requirements interviewer: a fixed script, no model behind it. It asks
// for the ten cards in order, keeps every answer as a card, asks once more
// for a required card that is still missing, then sums up; the plan comes
// from the cards. Not thread-safe: one session's calls come one at a time.
#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "interview/slots.h"

namespace orvik::interview {

using Json = nlohmann::ordered_json;

struct Card {
  std::string slot;
  std::string statement;
  std::string status;
  int revision = 0;
  std::string priority;
  std::vector<std::string> acceptance_criteria;

  Json to_json() const;
};

struct Readiness {
  std::vector<std::string> required;
  std::vector<std::string> missing;
  std::vector<std::string> conflicts;

  bool ready() const { return missing.empty() && conflicts.empty(); }
  Json to_json() const;
};

// What the interviewer says once: the text, its sentences and its tone.
struct Utterance {
  std::string text;
  std::vector<std::string> sentences;
  std::string emotion;
  std::string intensity;  // "low", "mid" or "high"
};

// One line of the conversation as it was said.
struct Said {
  std::string role;  // "assistant" or "user"
  std::string text;
  std::string emotion;  // the assistant's tone; empty for the user
};

struct Turn {
  int turn_id = 0;
  Utterance reply;
  std::string phase;
  bool finished = false;
  std::vector<Card> cards_updated;
  Readiness readiness;
  std::optional<Json> plan;  // when this turn ended the interview with every required card
};

struct CardEdit {
  std::string statement;
  std::string status;
  int expected_revision = 0;
  std::optional<std::string> priority;
  std::optional<std::vector<std::string>> acceptance_criteria;
};

// A card edit against a revision that is no longer the card's.
struct StaleRevision {
  int current = 0;
};

inline constexpr std::size_t kMaxStatementChars = 500;
// The interviewer's name when the client gives none.
inline constexpr std::string_view kDefaultAssistantName = "Quenna";
inline constexpr std::size_t kMaxCriteria = 12;
// The conversation keeps its latest lines, this many at most.
inline constexpr std::size_t kMaxTranscript = 200;

class Interviewer {
 public:
  explicit Interviewer(std::string assistant_name);

  const std::string& assistant_name() const { return assistant_name_; }
  const std::string& phase() const { return phase_; }
  bool finished() const { return finished_; }

  // The greeting and the first question.
  Utterance open();
  // The user's words: kept on the card last asked for; the reply asks for
  // the next one or sums up.
  Turn answer(std::string_view text);
  std::variant<Card, StaleRevision> edit(std::size_t slot, const CardEdit& edit);

  Readiness readiness() const;
  std::vector<Card> cards() const;
  // The plan of the cards as they are now (its version grows whenever the
  // cards changed since the last one), or nothing while not ready.
  std::optional<Json> plan();
  // The latest plan handed out, if any.
  const std::optional<Json>& last_plan() const { return last_plan_; }
  // What was said so far, oldest first: the greeting, then each answer and its reply.
  const std::deque<Said>& transcript() const { return transcript_; }

  // Everything it holds, for restore() to give back after a restart; and
  // the interviewer of such a state, or nothing when it is not one that
  // state() could have written.
  Json state() const;
  static std::optional<Interviewer> restore(const Json& state);

 private:
  std::optional<std::size_t> next_question();
  Turn take(std::string_view words);  // answer() without the record
  Utterance say(std::string text, std::string emotion, std::string intensity) const;
  std::string summary() const;
  std::string cards_signature() const;
  void record(Said said);

  std::string assistant_name_;
  std::string phase_ = "opening";
  bool finished_ = false;
  int turns_ = 0;
  std::array<std::optional<Card>, kSlotCount> cards_;
  std::array<bool, kSlotCount> asked_{};
  std::array<bool, kSlotCount> asked_again_{};
  std::optional<std::size_t> pending_;  // the slot the last question asked for
  std::optional<Json> last_plan_;
  std::string last_plan_signature_;
  int plan_version_ = 0;
  std::deque<Said> transcript_;
};

}  // namespace orvik::interview
