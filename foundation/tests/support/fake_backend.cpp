/*
 * Serves scripted HTTP answers: one thread accepts, and each connection gets a thread that reads
 * one request, records it, takes a copy of the answer for its path and runs that answer's steps
 * until one fails or the last is done. One mutex guards the scripts, records, counters, flags and
 * open descriptors. One condition variable wakes both the tests that wait for counts and the steps
 * that wait for release or stop. Destruction raises the stop flag and shuts the sockets down
 * first, so that blocked threads return and can be joined.
 */
#include "support/fake_backend.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/ascii_case.h"
#include "core/descriptor_io.h"
#include "net/http/http_reason.h"

namespace orvik::test {

namespace {

std::string status_line(int status) { return "HTTP/1.1 " + http::status_with_reason(status) + "\r\n"; }

// False when the client is gone.
bool send_all(int fd, std::string_view bytes) { return write_all(fd, bytes) == 0; }

// Reads the request head and its Content-Length body; nothing on a broken
// or malformed request.
std::optional<RecordedRequest> read_request(int fd) {
  std::string buffer;
  char piece[8192];
  std::size_t head_end;
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    // Checked before each read, so the buffer can pass 1 MiB by at most one piece.
    if (buffer.size() > (1u << 20)) return std::nullopt;
    ssize_t n = read_some(fd, piece, sizeof piece);
    if (n <= 0) return std::nullopt;
    buffer.append(piece, static_cast<std::size_t>(n));
  }
  RecordedRequest request;
  // The two extra bytes keep the last header line's "\r\n", so the loop below finds an end for
  // each line. With "GET /a?b HTTP/1.1\r\nHost: x\r\n\r\n", head_end is 26 and the loop runs once,
  // from 19 to 28.
  request.head_bytes = buffer.substr(0, head_end + 2);
  std::size_t line_end = buffer.find("\r\n");
  std::string request_line = buffer.substr(0, line_end);
  auto sp1 = request_line.find(' ');
  auto sp2 = request_line.rfind(' ');
  // Equal positions mean a single space: the target or the version is absent.
  if (sp1 == std::string::npos || sp2 == sp1) return std::nullopt;
  request.method = request_line.substr(0, sp1);
  request.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  request.path = request.target.substr(0, request.target.find('?'));
  std::size_t pos = line_end + 2;
  while (pos < head_end + 2) {
    std::size_t end = buffer.find("\r\n", pos);
    std::string line = buffer.substr(pos, end - pos);
    pos = end + 2;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // A value of blanks alone becomes empty here, and the next line then erases from 0 on an empty
    // string, which is allowed.
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    request.headers.emplace_back(line.substr(0, colon), value);
  }
  // Reads do not stop at the blank line, so the buffer may already hold the start of the body; the
  // loop below reads only what is still to come.
  request.body = buffer.substr(head_end + 4);
  std::size_t length = 0;
  // An absent or non-numeric length counts as 0, so no further body is read.
  if (auto text = request.header("Content-Length")) length = std::strtoul(text->c_str(), nullptr, 10);
  while (request.body.size() < length) {
    ssize_t n = read_some(fd, piece, sizeof piece);
    if (n <= 0) return std::nullopt;
    request.body.append(piece, static_cast<std::size_t>(n));
  }
  return request;
}

}  // namespace

Answer Answer::reply(int status, std::string body, HeaderPairs headers) {
  std::string head = status_line(status);
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return raw(head + body);
}

Answer Answer::json(int status, const nlohmann::json& body) {
  return reply(status, body.dump(), {{"Content-Type", "application/json"}});
}

Answer Answer::sse_head(int status, std::string content_type) {
  return raw(status_line(status) + "Content-Type: " + content_type + "\r\nCache-Control: no-cache\r\n\r\n");
}

Answer Answer::raw(std::string bytes) {
  Answer answer;
  answer.then_send(std::move(bytes));
  return answer;
}

Answer& Answer::then_send(std::string bytes) {
  steps_.push_back(Step{Step::Send, std::move(bytes)});
  return *this;
}

Answer& Answer::then_pause(std::chrono::milliseconds pause) {
  steps_.push_back(Step{Step::Pause, {}, 0, pause});
  return *this;
}

Answer& Answer::then_drip(std::string bytes, std::size_t piece, std::chrono::milliseconds pause) {
  // At least 1, because the drip loop advances by this size and would never end with 0.
  steps_.push_back(Step{Step::Drip, std::move(bytes), std::max<std::size_t>(piece, 1), pause});
  return *this;
}

Answer& Answer::then_stall() {
  steps_.push_back(Step{Step::Stall, {}});
  return *this;
}

Answer& Answer::then_flood(std::size_t piece, std::size_t most) {
  // An empty piece would never bring the flood nearer to its total, hence at least one byte.
  steps_.push_back(Step{Step::Flood, std::string(std::max<std::size_t>(piece, 1), 'x'), 0, {}, most});
  return *this;
}

Answer& Answer::then_produce(std::function<std::string()> next) {
  steps_.push_back(Step{Step::Produce, {}, 0, {}, 0, std::move(next)});
  return *this;
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (equals_ignoring_ascii_case(n, name)) return v;
  return std::nullopt;
}

FakeBackend::FakeBackend(std::uint16_t port) : listener_(LoopbackPort::Listen::yes, port) {
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeBackend::~FakeBackend() {
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the shutdowns: a connection is either listed already and shut
    // down here, or finds the flag set in accept_loop and is closed there.
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  ::shutdown(listener_.fd(), SHUT_RDWR);
  // Joined before the connection threads, since only the acceptor adds to that list.
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Moved out so that the joins run without the mutex, which the connection threads need in
    // order to finish.
    threads.swap(connections_);
  }
  for (auto& t : threads) t.join();
}

void FakeBackend::on(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path].push_back(std::move(answer));
}

void FakeBackend::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

std::vector<RecordedRequest> FakeBackend::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeBackend::hangups() const {
  std::lock_guard lock(mutex_);
  return hangups_;
}

std::vector<std::size_t> FakeBackend::flooded_before_hangup() const {
  std::lock_guard lock(mutex_);
  return flooded_before_hangup_;
}

void FakeBackend::count_hangup(std::optional<std::size_t> flooded) {
  {
    std::lock_guard lock(mutex_);
    ++hangups_;
    if (flooded) flooded_before_hangup_.push_back(*flooded);
  }
  changed_.notify_all();
}

bool FakeBackend::wait(const std::function<bool()>& condition, std::chrono::seconds bound) const {
  std::unique_lock lock(mutex_);
  // The condition runs with the mutex held, so it reads the members directly; calling requests()
  // or hangups() in it would lock the same mutex twice.
  return changed_.wait_for(lock, bound, condition);
}

bool FakeBackend::wait_requests(std::size_t count, std::chrono::seconds bound) const {
  return wait([&] { return requests_.size() >= count; }, bound);
}

bool FakeBackend::wait_hangups(std::size_t count, std::chrono::seconds bound) const {
  return wait([&] { return hangups_ >= count; }, bound);
}

void FakeBackend::accept_loop() {
  for (;;) {
    int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A signal or a client that gave up before being accepted does not end the server.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // listening socket shut down
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    // Listed before its thread starts, so serve() always finds the descriptor to remove.
    open_fds_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

std::optional<Answer> FakeBackend::answer_for(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = answers_.find(path);
  if (it == answers_.end() || it->second.empty()) return std::nullopt;
  Answer answer = it->second.front();
  // The last answer stays: with A and B queued, three requests get A, B, B. The caller holds a
  // copy, so the erase does not touch an answer that is being run.
  if (it->second.size() > 1) it->second.erase(it->second.begin());
  return answer;
}

void FakeBackend::serve(int fd) {
  if (auto request = read_request(fd)) {
    // Copied first, because the request is moved into the record before its answer is looked up.
    std::string path = request->path;
    {
      std::lock_guard lock(mutex_);
      // Recorded before any answer byte goes out, so a client that has its reply can rely on the
      // request being listed.
      requests_.push_back(std::move(*request));
    }
    changed_.notify_all();
    run(fd, answer_for(path).value_or(Answer::reply(404)));
  }
  {
    std::lock_guard lock(mutex_);
    // Removed and closed under one lock; otherwise the destructor could shut down a descriptor
    // number that had been closed and given to something else.
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

void FakeBackend::run(int fd, const Answer& answer) {
  for (const auto& step : answer.steps()) {
    switch (step.kind) {
      case Answer::Step::Send:
        if (!send_all(fd, step.bytes)) return;
        break;
      case Answer::Step::Pause:
        if (!pause(step.pause)) return;
        break;
      case Answer::Step::Drip:
        for (std::size_t at = 0; at < step.bytes.size(); at += step.piece) {
          // Pauses fall only between writes: 5 bytes in pieces of 2 go out as 2, 2 and 1 with two
          // pauses.
          if (at != 0 && !pause(step.pause)) return;
          if (!send_all(fd, std::string_view(step.bytes).substr(at, step.piece))) return;
        }
        break;
      case Answer::Step::Stall:
        if (!stall(fd)) return;
        break;
      case Answer::Step::Flood:
        if (!flood(fd, step)) return;
        break;
      case Answer::Step::Produce:
        if (!produce(fd, step)) return;
        break;
    }
  }
}

bool FakeBackend::produce(int fd, const Answer::Step& step) {
  for (std::string bytes = step.next(); !bytes.empty(); bytes = step.next()) {
    {
      std::lock_guard lock(mutex_);
      // Looked at after each call of next() and before its bytes are sent, so an endless producer
      // still lets the server stop.
      if (stopping_) return false;
    }
    if (!send_all(fd, bytes)) {
      count_hangup();
      return false;
    }
  }
  return true;
}

// False when the server stops meanwhile.
bool FakeBackend::pause(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  // Other notifications only recheck the flag and the wait goes on; true means the whole pause
  // passed.
  return !changed_.wait_for(lock, pause, [&] { return stopping_; });
}

// True when released; false when the client hung up or the server stops.
bool FakeBackend::stall(int fd) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // Waits in short slices because a client's hang-up does not signal the condition variable;
      // the socket is looked at between slices. When released and stopping both hold, stopping
      // wins.
      if (changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return released_ || stopping_; }))
        return !stopping_;
    }
    if (wait_ready(fd, POLLIN, std::chrono::steady_clock::now()) == Readiness::ready) {
      char byte;
      // Readable can mean data or a close. Peeking tells them apart without consuming anything: 0
      // or an error is a hang-up, while a byte keeps the stall going.
      if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
        count_hangup();
        return false;
      }
    }
  }
}

// True when all of it went out; false when the client hung up.
bool FakeBackend::flood(int fd, const Answer::Step& step) {
  std::size_t sent = 0;
  while (sent < step.most) {
    // The last piece is cut to the total: pieces of 4 up to 10 go out as 4, 4 and 2.
    std::string_view piece = std::string_view(step.bytes).substr(0, step.most - sent);
    if (!send_all(fd, piece)) {
      // Counts whole pieces only; what part of the failed write went out is not included.
      count_hangup(sent);
      return false;
    }
    sent += piece.size();
  }
  return true;
}

std::string sse_event(const std::string& data, const std::string& id, const std::string& name) {
  std::string out;
  if (!id.empty()) out += "id: " + id + "\n";
  if (!name.empty()) out += "event: " + name + "\n";
  // The empty line ends the event. The data must be a single line, as a line break in it would end
  // the field.
  return out + "data: " + data + "\n\n";
}

Answer health_reply(const std::string& body, const std::string& status_line) {
  // The status line is passed without its line end, which is added here.
  return Answer::raw(status_line + "\r\nContent-Type: application/json\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace orvik::test
