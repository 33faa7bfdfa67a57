// The console with the shipped page and the test driver: the real shell,
// command table and states, remote-controlled over an inherited socket.
#include <cstdio>

#include "driver/driver.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  int fd = orvik::test::take_driver_fd();
  if (fd < 0) {
    std::fprintf(stderr, "orvik-desktop-driven: ORVIK_DRIVER_FD names no open socket\n");
    return 2;
  }
  return orvik::shell::run(argc, argv, {}, [fd](WebKitWebView* view) {
    new orvik::test::Driver(view, fd);  // lives as long as the process
  });
}
