#include "service/sessions.h"

#include "core/random_hex.h"

namespace orvik::interview {

namespace {

// Whoever holds the id reads and ends the interview, so it cannot be
// guessed; letters and digits only, so it passes the console's path check
// as it is.
std::string new_session_id() { return "ivs_" + random_hex(kUnguessableBytes); }

}  // namespace

void SessionStore::drop_idle(Clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now - it->second.used > idle_) {
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<Session> SessionStore::create(const std::string& assistant_name) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_idle(now);
  if (sessions_.size() >= max_) return nullptr;
  std::string id;
  do {
    id = new_session_id();
  } while (sessions_.count(id) != 0);
  auto session = std::make_shared<Session>(id, assistant_name);
  sessions_.emplace(id, Entry{session, now});
  return session;
}

std::shared_ptr<Session> SessionStore::find(std::string_view id) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_idle(now);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  it->second.used = now;
  return it->second.session;
}

std::shared_ptr<Session> SessionStore::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  std::shared_ptr<Session> session = std::move(it->second.session);
  sessions_.erase(it);
  return session;
}

}  // namespace orvik::interview
