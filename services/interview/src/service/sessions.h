#pragma once
// The open interviews: one Interviewer per session id, a bounded number of
// them, each forgotten after a while without use.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interview/interviewer.h"

namespace orvik::interview {

// A turn whose reply is still going out (a turn stream). A later turn, an
// interruption or the end of the session ends it.
class TurnInFlight {
 public:
  virtual ~TurnInFlight() = default;
  virtual void interrupted(std::optional<long> played_ms) = 0;
  virtual void session_gone() = 0;
};

struct Session {
  Session(std::string session_id, std::string assistant_name)
      : id(std::move(session_id)), interviewer(std::move(assistant_name)) {}

  const std::string id;
  std::mutex mutex;  // guards what follows; never held while waiting
  Interviewer interviewer;
  std::weak_ptr<TurnInFlight> in_flight;
  std::vector<std::pair<std::string, std::string>> exports;  // archive path, Markdown; the latest few
};

class SessionStore {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // A session unused for longer than `idle` is forgotten.
  SessionStore(std::size_t max_sessions, std::chrono::minutes idle, Now now = &Clock::now)
      : max_(max_sessions), idle_(idle), now_(std::move(now)) {}

  // A new session, or nothing when every place is taken by one in use.
  std::shared_ptr<Session> create(const std::string& assistant_name);
  std::shared_ptr<Session> find(std::string_view id);
  std::shared_ptr<Session> remove(std::string_view id);

 private:
  struct Entry {
    std::shared_ptr<Session> session;
    Clock::time_point used;
  };
  void drop_idle(Clock::time_point now);

  const std::size_t max_;
  const std::chrono::minutes idle_;
  const Now now_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> sessions_;
};

}  // namespace orvik::interview
