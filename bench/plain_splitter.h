#pragma once
// The floors' own event-stream splitter, written plainly and apart from the
// project's parser, UTF-8 check included: the same line rules (LF, CR LF,
// a lone CR ending lines only while the end of an event is sought), the same
// strict UTF-8 rule for every event, the same field rules and the same
// per-event strings. It keeps the fields of an unfinished event from piece
// to piece and only the unfinished line in its buffer, and searches that
// line for its end only where the last piece left off.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace orvik::bench {

// Strict UTF-8, checked plainly byte by byte: no overlong forms, no
// surrogates, nothing above U+10FFFF. Runs of ASCII are skipped eight bytes
// at a time, as most of a stream is ASCII.
inline bool plain_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if ((p[k] & 0xC0) != 0x80) return false;
    p += length;
  }
  return true;
}

struct PlainEvent {
  std::string event;
  std::string data;
  std::optional<std::string> id;
};

// Longest event text taken (the blank line not counted), as the console's.
inline constexpr std::size_t kPlainEventLimit = 256 * 1024;

class PlainSplitter {
 public:
  // Calls `on_event(const PlainEvent&)` for each event the piece completes.
  template <class OnEvent>
  void feed(std::string_view piece, OnEvent&& on_event) {
    pending_.append(piece);
    const char* base = pending_.data();
    std::size_t pos = 0;
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a counted buffer, no terminator wanted
    while (const void* found = std::memchr(base + searched_, '\n', pending_.size() - searched_)) {
      const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - base);
      std::string_view line(base + pos, lf - pos);
      if (!plain_utf8(line)) utf8_ = false;
      std::size_t seg = pos;
      std::size_t field_start = pos;
      // Lone CRs end lines for the end search; a CR at a line's start is a
      // blank line there.
      while (const void* cr_at = std::memchr(base + seg, '\r', lf - seg)) {
        const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(cr_at) - base);
        if (cr + 1 == lf) break;  // CR LF
        if (cr == seg) {
          if (field_start < cr) field(std::string_view(base + field_start, cr - field_start));
          end_event(cr - field_start, on_event);
          field_start = cr + 1;
        }
        seg = cr + 1;
      }
      const std::size_t content_end = lf > seg && base[lf - 1] == '\r' ? lf - 1 : lf;
      if (content_end == seg) {
        if (field_start < seg) field(std::string_view(base + field_start, seg - field_start));
        end_event(seg - field_start, on_event);
      } else {
        field(std::string_view(base + field_start, lf - field_start));
        text_size_ += lf + 1 - field_start;
      }
      pos = searched_ = lf + 1;
    }
    pending_.erase(0, pos);
    searched_ = pending_.size();
  }

 private:
  void field(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ':') return;
    std::size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (name == "data") {
      if (has_data_) event_.data += '\n';
      event_.data += value;
      has_data_ = true;
    } else if (name == "event") {
      event_.event = value;
    } else if (name == "id" && !value.empty() && value.find('\0') == std::string_view::npos) {
      event_.id = std::string(value);
    }
  }

  // `tail`: bytes of the event's text on the line that ends it.
  template <class OnEvent>
  void end_event(std::size_t tail, OnEvent& on_event) {
    if (text_size_ + tail <= kPlainEventLimit && utf8_ && !(event_.event.empty() && event_.data.empty()))
      on_event(static_cast<const PlainEvent&>(event_));
    event_ = PlainEvent();
    has_data_ = false;
    utf8_ = true;
    text_size_ = 0;
  }

  std::string pending_;
  std::size_t searched_ = 0;  // no LF before it in pending_
  PlainEvent event_;
  bool has_data_ = false;
  bool utf8_ = true;
  std::size_t text_size_ = 0;
};

}  // namespace orvik::bench
