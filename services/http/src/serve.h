#pragma once
// A program's life as a server: its stop signals taken from every thread,
// its port on one line of standard output once it listens, serving until a
// stop signal (or another end its waiter watches), then a graceful stop.
//
//   http::StopSignals stop;  // before any thread starts
//   ... the program's state ...
//   int code = http::serve(std::move(router), options,
//                          {.port_line_lead = "", .cannot_listen = ..., .wait = [&] { stop.wait(); }});
#include <signal.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "http/router.h"
#include "http/server.h"

namespace orvik::http {

// SIGINT, SIGTERM and SIGHUP, blocked so that only a wait below takes them.
class StopSignals {
 public:
  // Blocks them in the calling thread, so every thread it starts from here
  // on inherits the mask, and ignores SIGPIPE.
  StopSignals();

  const sigset_t& set() const { return set_; }

  // Until one of them comes.
  void wait() const;
  // Until one of them comes, or `watched` turns readable and `over()`
  // (which reads it) says that it has ended.
  void wait_or(int watched, const std::function<bool()>& over) const;

 private:
  sigset_t set_;
};

// The exit status of a program that cannot listen.
inline constexpr int kCannotListen = 3;

struct Serving {
  // What stands before the port on the port line, the one line on standard
  // output that whoever started the program reads for the port.
  std::string port_line_lead;
  // Says on standard error, in the program's words, why it cannot listen.
  std::function<void(const std::system_error&)> cannot_listen;
  // Called with the port once the port line is out (may be empty).
  std::function<void(std::uint16_t port)> listening;
  // Returns when the program is to stop.
  std::function<void()> wait;
};

// `lead`, the port and a newline.
std::string port_line(std::string_view lead, std::uint16_t port);

// Listens with `router`, prints the port line, waits and stops the server:
// 0 then, or kCannotListen when it cannot listen.
int serve(Router router, ServerOptions options, const Serving& serving);

}  // namespace orvik::http
