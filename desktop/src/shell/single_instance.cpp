#include "shell/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/descriptor_io.h"
#include "core/json_read.h"
#include "core/temp_folder.h"

namespace orvik::shell {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kReachWait = std::chrono::milliseconds(1000);
constexpr int kHandOverSeconds = 10;
constexpr size_t kMaxMessage = 64 * 1024;
// The whole time a later start has to hand its message over once connected,
// and how many hand-overs are read at once (a further connection is closed).
constexpr guint kReadLimitMs = 1000;
constexpr size_t kMaxReadings = 8;

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

void set_timeout(int fd, int option, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

std::string read_line(int fd) {
  std::string text;
  char buf[4096];
  while (text.size() < kMaxMessage && text.find('\n') == std::string::npos) {
    ssize_t n = read_some(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text.substr(0, text.find('\n'));
}

void hand_over(const std::filesystem::path& socket_path, const HandOver& mine) {
  auto address = socket_address(socket_path);
  if (!address) return;
  // The running instance may still be starting: retry until it can be reached.
  auto deadline = Clock::now() + kReachWait;
  int fd = -1;
  for (;;) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
    ::close(fd);
    fd = -1;
    if (Clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  set_timeout(fd, SO_RCVTIMEO, kHandOverSeconds);
  set_timeout(fd, SO_SNDTIMEO, kHandOverSeconds);
  if (write_all(fd, json{{"args", mine.args}, {"cwd", mine.cwd}}.dump(-1, ' ', false, json::error_handler_t::replace) +
                        "\n") == 0)
    (void)read_line(fd);  // the running instance's acknowledgement, or the time limit
  ::close(fd);
}

// What a message names; a part that is not there or of another kind is left empty.
HandOver hand_over_of(std::string_view line) {
  HandOver second;
  auto message = read_json(line);
  if (!message || !message->is_object()) return second;
  if (auto args = message->find("args"); args != message->end() && args->is_array())
    for (const auto& arg : *args)
      if (arg.is_string()) second.args.push_back(arg.get<std::string>());
  if (auto cwd = message->find("cwd"); cwd != message->end() && cwd->is_string()) second.cwd = cwd->get<std::string>();
  return second;
}

}  // namespace

std::optional<SingleInstance> SingleInstance::acquire(const std::string& identifier, const HandOver& mine) {
  // No folder of our own anywhere: the program runs without the guard rather than not at all.
  auto folder = private_run_folder(identifier);
  if (!folder) return SingleInstance(-1, -1);
  std::filesystem::path lock_path = *folder / "instance.lock";
  std::filesystem::path socket_path = *folder / "instance.sock";
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return SingleInstance(-1, -1);
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    hand_over(socket_path, mine);
    return std::nullopt;
  }
  // We hold the lock, so a socket file left behind is stale.
  ::unlink(socket_path.c_str());
  int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto address = socket_address(socket_path);
  if (socket_fd >= 0 && address &&
      (::bind(socket_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
       ::listen(socket_fd, 8) != 0)) {
    ::close(socket_fd);
    socket_fd = -1;
  }
  return SingleInstance(lock_fd, socket_fd);
}

struct SingleInstance::Listener {
  // One later start's message, taken as its bytes arrive.
  struct Reading {
    Listener* listener;
    int fd;
    std::string text;
    guint watch = 0;
    guint timer = 0;
  };

  int socket_fd = -1;
  guint source = 0;
  std::function<void(const HandOver&)> on_second;
  std::list<Reading> readings;

  ~Listener() {
    for (Reading& reading : readings) {
      g_source_remove(reading.watch);
      g_source_remove(reading.timer);
      ::close(reading.fd);
    }
    if (source != 0) g_source_remove(source);
    if (socket_fd >= 0) ::close(socket_fd);
  }

  static gboolean on_connection(int fd, GIOCondition, gpointer self);
  static gboolean on_readable(int fd, GIOCondition, gpointer reading);
  static gboolean on_deadline(gpointer reading);
  // Ends the reading. A whole message (its line ended) is acknowledged and
  // handed to `on_second`; a connection that ran out of time or room, or
  // ended before its line did, is only closed.
  static void finish(Reading& reading);
};

SingleInstance::SingleInstance(int lock_fd, int socket_fd)
    : lock_fd_(lock_fd), listener_(std::make_unique<Listener>()) {
  listener_->socket_fd = socket_fd;
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : lock_fd_(other.lock_fd_), listener_(std::move(other.listener_)) {
  other.lock_fd_ = -1;
}

SingleInstance::~SingleInstance() {
  listener_.reset();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::listen(std::function<void(const HandOver&)> on_second) {
  if (!listener_ || listener_->socket_fd < 0) return;
  listener_->on_second = std::move(on_second);
  listener_->source = g_unix_fd_add(listener_->socket_fd, G_IO_IN, &Listener::on_connection, listener_.get());
}

gboolean SingleInstance::Listener::on_connection(int fd, GIOCondition, gpointer self) {
  auto* listener = static_cast<Listener*>(self);
  int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (peer < 0) return G_SOURCE_CONTINUE;
  ucred cred{};
  socklen_t len = sizeof cred;
  bool same_user = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
  if (!same_user || listener->readings.size() >= kMaxReadings) {
    ::close(peer);
    return G_SOURCE_CONTINUE;
  }
  Reading& reading = listener->readings.emplace_back(Reading{.listener = listener, .fd = peer, .text = {}});
  reading.watch = g_unix_fd_add(peer, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_readable, &reading);
  reading.timer = g_timeout_add(kReadLimitMs, &on_deadline, &reading);
  return G_SOURCE_CONTINUE;
}

gboolean SingleInstance::Listener::on_readable(int fd, GIOCondition, gpointer data) {
  Reading& reading = *static_cast<Reading*>(data);
  char buf[4096];
  for (;;) {
    ssize_t n = retry_interrupted([&] { return ::recv(fd, buf, sizeof buf, 0); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    if (n > 0) reading.text.append(buf, static_cast<size_t>(n));
    if (n <= 0 || reading.text.find('\n') != std::string::npos || reading.text.size() >= kMaxMessage) break;
  }
  finish(reading);
  return G_SOURCE_REMOVE;
}

gboolean SingleInstance::Listener::on_deadline(gpointer data) {
  finish(*static_cast<Reading*>(data));
  return G_SOURCE_REMOVE;
}

void SingleInstance::Listener::finish(Reading& reading) {
  Listener* listener = reading.listener;
  // Both sources go; the one now running is also told so by its return value.
  g_source_remove(reading.watch);
  g_source_remove(reading.timer);
  std::size_t end = reading.text.find('\n');
  std::optional<HandOver> second;
  if (end != std::string::npos && end < kMaxMessage) {
    (void)write_all(reading.fd, "ok\n");
    second = hand_over_of(std::string_view(reading.text).substr(0, end));
  }
  ::close(reading.fd);
  listener->readings.remove_if([&](const Reading& r) { return &r == &reading; });
  if (second && listener->on_second) listener->on_second(*second);
}

}  // namespace orvik::shell
