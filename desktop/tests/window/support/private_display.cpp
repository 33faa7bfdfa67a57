#include "support/private_display.h"

#include <chrono>
#include <stdexcept>

#include "core/env.h"
#include "core/line_reader.h"
#include "core/pipe.h"

namespace orvik::test {

namespace {

// Xvfb starts in well under a second; a loaded machine gets far more.
constexpr std::chrono::seconds kStartLimit{60};
constexpr std::chrono::seconds kStopGrace{5};

}  // namespace

PrivateDisplay::PrivateDisplay(int width, int height) {
  // Xvfb picks a free display number itself and writes it to -displayfd once it accepts clients.
  auto ready = Pipe::make();
  if (!ready) throw std::runtime_error("no pipe for Xvfb: " + ready.error());
  ChildProcess::Spec spec;
  spec.program = "Xvfb";
  spec.arguments = {"Xvfb",      "-displayfd", "3",
                    "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
                    "-nolisten", "tcp",        "-noreset"};
  spec.environment = ChildEnvironment::current().entries();
  spec.descriptors = {{0}, {1}, {2}, {3, ready->write_end()}};
  spec.lookup = ChildProcess::Lookup::path;
  auto started = ChildProcess::start(spec);
  if (!started) throw std::runtime_error("cannot start Xvfb: " + started.error());
  server_.emplace(std::move(started).value());
  ready->close_write();
  std::optional<std::string> number =
      LineReader(ready->read_end(), 16).next(std::chrono::steady_clock::now() + kStartLimit);
  if (!number || number->empty()) {
    server_->stop(kStopGrace);
    throw std::runtime_error("Xvfb named no display");
  }
  name_ = ":" + *number;
}

PrivateDisplay::~PrivateDisplay() {
  if (server_) server_->stop(kStopGrace);
}

}  // namespace orvik::test
