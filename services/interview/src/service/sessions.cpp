/*
 * Keeps the open sessions in a map and, when there is a writer, their files in step with it. Idle
 * sessions have no timer: they are dropped on the next create or find. Locks are taken in one
 * order, the store's mutex and then a session's, so code holding a session's mutex must not call
 * create or find.
 */
#include "service/sessions.h"

#include <algorithm>

#include "core/random_hex.h"

namespace orvik::interview {

namespace {

// Whoever holds the id reads and ends the interview, so it cannot be
// guessed; letters and digits only, so it passes the console's path check
// as it is.
std::string new_session_id() { return "ivs_" + random_hex(kUnguessableBytes); }

}  // namespace

// The flag is set under the mutex that callers of keep hold, so a keep either hands over its write
// before this removal or sees the flag and writes nothing. Without a writer `done` runs with that
// mutex held and must not lock it.
void SessionStore::forget(Session& session, Done done) {
  std::lock_guard lock(session.mutex);
  session.gone = true;
  if (writer_) {
    writer_->remove(session_file_name(session.id), std::move(done));
  } else if (done) {
    done();
  }
}

void SessionStore::drop_idle(Clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // With a bound of 120 minutes, a session unused for exactly 120 stays.
    if (now - it->second.used > idle_) {
      forget(*it->second.session, nullptr);
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<Session> SessionStore::create(const std::string& assistant_name) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  // Before the count, so places of idle sessions are free again.
  drop_idle(now);
  if (sessions_.size() >= max_) return nullptr;
  std::string id;
  do {
    id = new_session_id();
  } while (sessions_.count(id) != 0);
  auto session = std::make_shared<Session>(id, Interviewer(assistant_name));
  sessions_.emplace(id, Entry{session, now});
  return session;
}

std::shared_ptr<Session> SessionStore::find(std::string_view id) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_idle(now);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  // Each lookup restarts the idle time.
  it->second.used = now;
  return it->second.session;
}

std::shared_ptr<Session> SessionStore::remove(std::string_view id, Done done) {
  std::shared_ptr<Session> session;
  {
    // The store's lock ends with this block, so waiting for a busy session in forget does not hold
    // up other lookups. For an unknown id `done` is not called.
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return nullptr;
    session = std::move(it->second.session);
    sessions_.erase(it);
  }
  forget(*session, std::move(done));
  return session;
}

void SessionStore::keep(Session& session, Done done) {
  // `done` still runs, or a reply waiting on it would not go out.
  if (!writer_ || session.gone) {
    if (done) done();
    return;
  }
  writer_->write(session_file_name(session.id), session_file_text(session.id, session.interviewer, wall_now_()),
                 std::move(done));
}

void SessionStore::restore(std::vector<KeptSession> kept, const std::function<void(const std::string&)>& log) {
  // The most recently kept first: they take the places.
  std::sort(kept.begin(), kept.end(), [](const KeptSession& a, const KeptSession& b) { return a.kept > b.kept; });
  const auto now = now_();
  const auto wall_now = wall_now_();
  std::lock_guard lock(mutex_);
  for (KeptSession& one : kept) {
    // A wall clock set back would put `kept` in the future; that counts as no idle time.
    const auto idle = std::max(WallClock::duration::zero(), wall_now - one.kept);
    const bool expired = idle > idle_;
    if (expired || sessions_.size() >= max_) {
      if (!expired) log("forgot the interview " + one.id + ": more than --max-sessions were kept");
      if (writer_) writer_->remove(session_file_name(one.id));
      continue;
    }
    auto session = std::make_shared<Session>(one.id, std::move(one.interviewer));
    // Kept 30 minutes ago means last used 30 minutes before now on the steady clock, so 90 of 120
    // remain.
    sessions_.emplace(one.id, Entry{session, now - std::chrono::duration_cast<Clock::duration>(idle)});
  }
}

}  // namespace orvik::interview
