#include "net/sse/sse_parser.h"

#include <cstring>
#include <string_view>

#include "core/utf8.h"

namespace orvik {

namespace {

struct EventEnd {
  std::size_t text_length;  // bytes before the blank line
  std::size_t taken;        // text and blank line
};

// The line-by-line rules, from byte `i` with the current line at `line_start`.
std::optional<EventEnd> find_end_bytewise(std::string_view bytes, std::size_t i, std::size_t line_start) {
  const std::size_t n = bytes.size();
  for (; i < n; ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      if (i == line_start) return EventEnd{i, i + 1};
      if (i == line_start + 1 && bytes[line_start] == '\r') return EventEnd{line_start, i + 1};
      line_start = i + 1;
    } else if (c == '\r') {
      if (i + 1 == n) return std::nullopt;  // may still become CR LF
      if (bytes[i + 1] == '\n') continue;   // left to the LF
      if (i == line_start) return EventEnd{i, i + 1};
      line_start = i + 1;
    }
  }
  return std::nullopt;
}

// Where the first event ends; nothing when the buffer holds no blank line yet.
// Lines without CR are found with memchr; from the first CR on, byte by byte.
std::optional<EventEnd> find_event_end(std::string_view bytes) {
  const char* base = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t line_start = 0;
  while (line_start < n) {
    const void* lf = std::memchr(base + line_start, '\n', n - line_start);
    std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : n;
    if (std::memchr(base + line_start, '\r', stop - line_start) != nullptr)
      return find_end_bytewise(bytes, line_start, line_start);
    if (lf == nullptr) return std::nullopt;
    if (stop == line_start) return EventEnd{stop, stop + 1};
    line_start = stop + 1;
  }
  return std::nullopt;
}

void apply_line(std::string_view line, SseEvent& event, std::string& data, bool& has_data) {
  if (line.empty() || line.front() == ':') return;
  std::string_view name = line;
  std::string_view value;
  if (auto colon = line.find(':'); colon != std::string_view::npos) {
    name = line.substr(0, colon);
    value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  }
  if (name == "data") {
    if (has_data) data += '\n';
    data += value;
    has_data = true;
  } else if (name == "event") {
    event.event = value;
  } else if (name == "id") {
    if (!value.empty() && value.find('\0') == std::string_view::npos) event.id = std::string(value);
  }
}

SseEvent read_fields(std::string_view text) {
  SseEvent event;
  bool has_data = false;
  while (!text.empty()) {
    auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    apply_line(line, event, event.data, has_data);
  }
  return event;
}

}  // namespace

SseParseResult parse_sse_event(SseBuffer& buffer) {
  for (;;) {
    if (buffer.empty()) return {};
    auto end = find_event_end(buffer.view());
    if (!end) return {};
    if (end->text_length > kSseEventLimit) {
      buffer.consume(end->taken);
      return {SseParseResult::Kind::Rejected, {}};
    }
    std::string_view text = buffer.view().substr(0, end->text_length);
    if (!is_valid_utf8(text)) {
      buffer.consume(end->taken);
      return {SseParseResult::Kind::Rejected, {}};
    }
    SseEvent event = read_fields(text);
    buffer.consume(end->taken);
    if (event.event.empty() && event.data.empty()) continue;
    return {SseParseResult::Kind::Event, std::move(event)};
  }
}

}  // namespace orvik
