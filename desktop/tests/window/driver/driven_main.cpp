// The console with the shipped page and the test driver: the real shell,
// command table and states, remote-controlled over an inherited socket; its
// updates from a test's service (ORVIK_TEST_UPDATE_ENDPOINT, _KEY) over a
// console a test installed (ORVIK_TEST_UPDATE_PROGRAM).
#include <cstdio>
#include <cstdlib>

#include "driver/driver.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  int fd = orvik::test::take_driver_fd();
  if (fd < 0) {
    std::fprintf(stderr, "orvik-desktop-driven: ORVIK_DRIVER_FD names no open socket\n");
    return 2;
  }
  return orvik::shell::run(
      argc, argv, {}, [fd](WebKitWebView* view) { new orvik::test::Driver(view, fd); },  // lives as long as the process
      [](orvik::AppContext& context) {
        // A test's update service and key, and the installed console an update goes over.
        if (const char* endpoint = std::getenv("ORVIK_TEST_UPDATE_ENDPOINT")) context.updater.endpoints = {endpoint};
        if (const char* key = std::getenv("ORVIK_TEST_UPDATE_KEY")) context.updater.public_key = key;
        if (const char* program = std::getenv("ORVIK_TEST_UPDATE_PROGRAM")) context.updater.program = program;
      });
}
