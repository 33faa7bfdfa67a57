// The driver in a console that does not carry it (the installed one, or the
// new version an update starts): a library the test preloads (LD_PRELOAD).
// It takes the console's web view when the console starts loading its page
// and drives it over the Unix socket ORVIK_DRIVER_SOCKET names, which stays
// in the environment, so a console this one starts is reached too. A
// console that carries a driver of its own (its ORVIK_DRIVER_FD at start)
// is left to it.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

#include "driver/driver.h"

namespace {

// Read before main, which may take ORVIK_DRIVER_FD out of the environment.
const bool kDrivenAlready = std::getenv("ORVIK_DRIVER_FD") != nullptr;

int connect_driver() {
  const char* path = std::getenv("ORVIK_DRIVER_SOCKET");
  sockaddr_un address{};
  if (path == nullptr || std::strlen(path) >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  using LoadUri = void (*)(WebKitWebView*, const gchar*);
  static const auto real = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  static bool attached = kDrivenAlready;
  if (!attached) {
    attached = true;
    if (int fd = connect_driver(); fd >= 0) new orvik::test::Driver(view, fd);  // lives as long as the process
  }
  real(view, uri);
}
