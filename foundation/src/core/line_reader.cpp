/*
 * Hands out lines from a buffer that outlives each call, reading the descriptor only when no full
 * line is buffered.
 */
#include "core/line_reader.h"

#include <poll.h>

namespace orvik {

std::optional<std::string> LineReader::next() { return read_line(std::nullopt); }

std::optional<std::string> LineReader::next(Deadline deadline) { return read_line(deadline); }

std::optional<std::string> LineReader::read_line(const std::optional<Deadline>& deadline) {
  stop_ = Stop::none;
  for (;;) {
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    // Exactly line_limit_ bytes without a newline still wait for more. Past it the bytes stay
    // buffered, so a later call stops here again.
    if (buffer_.size() > line_limit_) {
      stop_ = Stop::too_long;
      return std::nullopt;
    }
    // A line already buffered is returned even after the deadline; a timeout keeps the partial
    // line for the next call.
    if (deadline) {
      Readiness ready = wait_ready(fd_, POLLIN, *deadline);
      if (ready != Readiness::ready) {
        stop_ = ready == Readiness::timed_out ? Stop::timed_out : Stop::failed;
        return std::nullopt;
      }
    }
    char piece[65536];
    ssize_t got = read_some(fd_, piece, sizeof piece);
    if (got <= 0) {
      stop_ = got == 0 ? Stop::ended : Stop::failed;
      return std::nullopt;
    }
    buffer_.append(piece, static_cast<std::size_t>(got));
  }
}

}  // namespace orvik
