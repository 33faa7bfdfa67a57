/*
 * Keeps one orvik-cmd running while a background thread parses its stdout into lists that the
 * test's thread reads. Those lists are guarded by mutex_, and each new line signals changed_, on
 * which wait_for sleeps; call is a send followed by such a wait for the matching id. finish ends
 * the child and the thread, after which the collected lines can still be read.
 */
#include "support/cmd_session.h"

#include <unistd.h>

#include <stdexcept>

#include "core/descriptor_io.h"
#include "core/line_reader.h"

namespace orvik::test {

using nlohmann::json;

CmdSession::CmdSession(const CmdOptions& options) : child_(spawn_cmd(options)) {
  ::close(child_.stderr_fd);
  reader_ = std::thread([this] { read_lines(); });
}

CmdSession::~CmdSession() { finish(); }

void CmdSession::finish() {
  if (finished_) return;
  finished_ = true;
  ::close(child_.stdin_fd);
  // The order matters: the closed input lets the runner end, its end closes the output, and that
  // ends the reader's loop. Stdout is closed only after the join, since the reader uses it until
  // then.
  reader_.join();
  ::close(child_.stdout_fd);
  child_.process.wait();
}

void CmdSession::read_lines() {
  LineReader reader(child_.stdout_fd);
  while (auto text = reader.next()) {
    json line = json::parse(*text, nullptr, false);
    // Text that is no JSON parses to a discarded value, which is no object either, so one test
    // drops both.
    if (!line.is_object()) continue;
    {
      // Both lists grow under one lock, so an index means the same line in each.
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
      texts_.push_back(std::move(*text));
    }
    changed_.notify_all();
  }
}

void CmdSession::send(const json& request) {
  if (write_all(child_.stdin_fd, request.dump() + "\n") != 0)
    throw std::runtime_error("orvik-cmd stopped reading its input");
}

json CmdSession::call(json request, std::chrono::seconds bound) {
  int id = next_id_++;
  request["id"] = id;
  // The reply comes after the request: each wake looks only at the lines
  // not looked at yet, not at every line of the session again.
  std::size_t unread = line_count();
  send(request);
  json reply;
  bool answered = wait_for(
      [&](const std::vector<json>& lines) {
        for (; unread < lines.size(); ++unread) {
          const json& line = lines[unread];
          // Ids start at 1, so a line without one reads as 0 and never matches.
          if (line.value("id", 0) == id && (line.contains("ok") || line.contains("err"))) {
            reply = line;
            reply.erase("id");
            return true;
          }
        }
        return false;
      },
      bound);
  if (!answered) throw std::runtime_error("orvik-cmd did not answer " + request.dump().substr(0, 200));
  return reply;
}

std::vector<json> CmdSession::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> CmdSession::texts() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

std::size_t CmdSession::line_count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::vector<json> CmdSession::events(const std::string& name) const {
  std::vector<json> out;
  for (const auto& line : lines())
    if (line.value("event", "") == name) out.push_back(line["payload"]);
  return out;
}

bool CmdSession::wait_for(const std::function<bool(const std::vector<json>&)>& done, std::chrono::seconds bound) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with mutex_ held: it must look at the lines it is given, as calling lines()
  // or events() from it would deadlock.
  return changed_.wait_for(lock, bound, [&] { return done(lines_); });
}

}  // namespace orvik::test
