#pragma once
// Lines read from a descriptor as they come, each up to a limit, waited for
// without end or up to a deadline. The descriptor stays the caller's.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "core/descriptor_io.h"

namespace orvik {

class LineReader {
 public:
  // Why next() gave nothing.
  enum class Stop { none, ended, timed_out, failed, too_long };

  explicit LineReader(int fd, std::size_t line_limit = std::numeric_limits<std::size_t>::max())
      : fd_(fd), line_limit_(line_limit) {}

  // The next line without its "\n"; nothing at the end of the input (a last
  // line without "\n" is no line), on a read error, once `deadline` has
  // passed, or when more than the limit came without a "\n".
  std::optional<std::string> next();
  std::optional<std::string> next(Deadline deadline);

  Stop stop() const { return stop_; }

 private:
  std::optional<std::string> read_line(const std::optional<Deadline>& deadline);

  int fd_;
  std::size_t line_limit_;
  std::string buffer_;
  Stop stop_ = Stop::none;
};

}  // namespace orvik
