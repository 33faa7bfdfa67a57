#include "shell/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/temp_folder.h"

namespace orvik::shell {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kReachWait = std::chrono::milliseconds(1000);
constexpr int kHandOverSeconds = 10;
constexpr size_t kMaxMessage = 64 * 1024;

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

bool send_all(int fd, const std::string& text) {
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

std::string read_line(int fd) {
  std::string text;
  char buf[4096];
  while (text.size() < kMaxMessage && text.find('\n') == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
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
  if (send_all(fd, json{{"args", mine.args}, {"cwd", mine.cwd}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"))
    (void)read_line(fd);  // the running instance's acknowledgement, or the time limit
  ::close(fd);
}

}  // namespace

std::filesystem::path instance_folder(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return std::filesystem::path(runtime) / identifier;
  return temp_folder() / (identifier + "-" + std::to_string(::getuid()));
}

std::optional<SingleInstance> SingleInstance::acquire(const std::string& identifier, const HandOver& mine) {
  std::filesystem::path folder = instance_folder(identifier);
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  // A folder someone else owns (or a link) could hand our lock to a stranger.
  bool folder_ok = ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
  if (!folder_ok) return SingleInstance(-1, -1);
  ::chmod(folder.c_str(), 0700);
  std::filesystem::path lock_path = folder / "instance.lock";
  std::filesystem::path socket_path = folder / "instance.sock";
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

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : lock_fd_(other.lock_fd_), socket_fd_(other.socket_fd_), on_second_(std::move(other.on_second_)) {
  other.lock_fd_ = -1;
  other.socket_fd_ = -1;
}

SingleInstance::~SingleInstance() {
  if (socket_fd_ >= 0) ::close(socket_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::listen(std::function<void(const HandOver&)> on_second) {
  if (socket_fd_ < 0) return;
  on_second_ = std::move(on_second);
  g_unix_fd_add(socket_fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&SingleInstance::on_connection), this);
}

int SingleInstance::on_connection(int fd, unsigned, void* self) {
  int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return G_SOURCE_CONTINUE;
  ucred cred{};
  socklen_t len = sizeof cred;
  bool same_user = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
  if (!same_user) {
    ::close(peer);
    return G_SOURCE_CONTINUE;
  }
  set_timeout(peer, SO_RCVTIMEO, 1);
  json message = json::parse(read_line(peer), nullptr, false);
  send_all(peer, "ok\n");
  ::close(peer);
  HandOver second;
  if (message.is_object()) {
    if (auto args = message.find("args"); args != message.end() && args->is_array())
      for (const auto& arg : *args)
        if (arg.is_string()) second.args.push_back(arg.get<std::string>());
    if (auto cwd = message.find("cwd"); cwd != message.end() && cwd->is_string()) second.cwd = cwd->get<std::string>();
  }
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->on_second_) instance->on_second_(second);
  return G_SOURCE_CONTINUE;
}

}  // namespace orvik::shell
