#pragma once
// The open interviews: one Interviewer per session id, a bounded number of
// them, each forgotten after a while without use. With a state folder each
// is also kept there, its file written whenever it changed and removed
// when it is forgotten or ended, and read back at start.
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

#include "durable/folder_writer.h"
#include "interview/interviewer.h"
#include "service/session_file.h"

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
  Session(std::string session_id, Interviewer kept) : id(std::move(session_id)), interviewer(std::move(kept)) {}

  const std::string id;
  std::mutex mutex;  // guards what follows; never held while waiting
  Interviewer interviewer;
  std::weak_ptr<TurnInFlight> in_flight;
  std::vector<std::pair<std::string, std::string>> exports;  // archive path, Markdown; the latest few
  bool gone = false;                                         // forgotten or ended: its file is not written again
};

class SessionStore {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using WallNow = std::function<WallClock::time_point()>;
  using Done = FolderWriter::Done;

  // A session unused for longer than `idle` is forgotten. Without a writer
  // nothing is kept on disk.
  SessionStore(std::size_t max_sessions, std::chrono::minutes idle, FolderWriter* writer = nullptr,
               Now now = &Clock::now, WallNow wall_now = &WallClock::now)
      : max_(max_sessions), idle_(idle), writer_(writer), now_(std::move(now)), wall_now_(std::move(wall_now)) {}

  // A new session, or nothing when every place is taken by one in use.
  std::shared_ptr<Session> create(const std::string& assistant_name);
  std::shared_ptr<Session> find(std::string_view id);
  // The session, taken out; `done` once its file is gone too.
  std::shared_ptr<Session> remove(std::string_view id, Done done = nullptr);

  // Called with the session's mutex held, after it changed: its file is
  // written with what it holds now; `done` once that is on disk (at once
  // without a writer). Waits on nothing.
  void keep(Session& session, Done done);

  // The sessions read back at start, their idle time counted from when
  // each was kept: those idle past the bound, and the oldest beyond the
  // bound of places, are forgotten and their files removed.
  void restore(std::vector<KeptSession> kept, const std::function<void(const std::string&)>& log);

 private:
  struct Entry {
    std::shared_ptr<Session> session;
    Clock::time_point used;
  };
  void drop_idle(Clock::time_point now);
  void forget(Session& session, Done done);

  const std::size_t max_;
  const std::chrono::minutes idle_;
  FolderWriter* const writer_;
  const Now now_;
  const WallNow wall_now_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> sessions_;
};

}  // namespace orvik::interview
