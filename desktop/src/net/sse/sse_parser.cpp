#include "net/sse/sse_parser.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/utf8.h"

namespace orvik {

namespace {

static_assert(std::endian::native == std::endian::little, "the line scan reads bytes from the low end of a word");

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// High bit set in each byte of `word` that is zero; the lowest one is exact.
constexpr std::uint64_t zero_bytes(std::uint64_t word) { return (word - kOnes) & ~word & kHighs; }

// The first CR or LF at or after `from`, or `n`; `high` is set when a byte
// before it is not ASCII. Eight bytes at a time.
std::size_t next_line_break(const char* base, std::size_t from, std::size_t n, bool& high) {
  std::uint64_t seen_high = 0;
  std::size_t i = from;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, base + i, sizeof word);
    std::uint64_t breaks = zero_bytes(word ^ (kOnes * '\n')) | zero_bytes(word ^ (kOnes * '\r'));
    if (breaks != 0) {
      const int bit = std::countr_zero(breaks);
      seen_high |= word & kHighs & ((std::uint64_t{1} << bit) - 1);
      high = seen_high != 0;
      return i + static_cast<std::size_t>(bit / 8);
    }
    seen_high |= word & kHighs;
  }
  high = seen_high != 0;
  for (; i < n; ++i) {
    const char c = base[i];
    if (c == '\n' || c == '\r') return i;
    if (static_cast<unsigned char>(c) >= 0x80) high = true;
  }
  return n;
}

// The field a line names: the whole name before the first colon, compared
// exactly, or the whole line when it has no colon.
bool names_field(std::string_view line, std::string_view name) {
  return line.starts_with(name) && (line.size() == name.size() || line[name.size()] == ':');
}

std::string_view field_value(std::string_view line, std::size_t name_size) {
  if (line.size() <= name_size) return {};
  std::string_view value = line.substr(name_size + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return value;
}

// The first event of the buffer as one pass over its bytes finds it: where it
// ends, whether it is UTF-8, and its fields as views into the buffer.
struct FirstEvent {
  std::size_t text_length = 0;  // bytes before the blank line
  std::size_t taken = 0;        // text and blank line
  bool utf8 = true;
  std::string_view name;
  std::optional<std::string_view> id;
  std::size_t data_lines = 0;
  std::string_view first_data;
  std::string joined_data;  // only once a second data line appears

  // One line of the event as the fields see it (split at LF only, one
  // trailing CR removed).
  void apply(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ':') return;
    if (names_field(line, "data")) {
      std::string_view value = field_value(line, 4);
      if (data_lines == 1) joined_data = first_data;
      if (data_lines == 0) {
        first_data = value;
      } else {
        joined_data += '\n';
        joined_data += value;
      }
      ++data_lines;
    } else if (names_field(line, "event")) {
      name = field_value(line, 5);
    } else if (names_field(line, "id")) {
      std::string_view value = field_value(line, 2);
      if (!value.empty() && value.find('\0') == std::string_view::npos) id = value;
    }
  }

  SseEvent take() {
    SseEvent event;
    event.event = name;
    event.data = data_lines > 1 ? std::move(joined_data) : std::string(first_data);
    if (id) event.id = std::string(*id);
    return event;
  }
};

// Scans lines once: a lone CR ends a line for the search of the blank line
// but stays inside the line the fields see. Nothing when no blank line has
// arrived yet (a CR as the last byte may still become CR LF).
std::optional<FirstEvent> scan_first_event(std::string_view bytes) {
  const char* base = bytes.data();
  const std::size_t n = bytes.size();
  FirstEvent found;
  std::size_t field_start = 0;  // the line the fields see
  std::size_t line_start = 0;   // the line the end search sees
  std::size_t at = 0;
  auto blank_line = [&](std::size_t text_length, std::size_t taken) {
    if (field_start < text_length) found.apply(bytes.substr(field_start, text_length - field_start));
    found.text_length = text_length;
    found.taken = taken;
    return std::optional<FirstEvent>(std::move(found));
  };
  for (;;) {
    bool high = false;
    std::size_t stop = next_line_break(base, at, n, high);
    if (high && found.utf8 && !is_valid_utf8(bytes.substr(at, stop - at))) found.utf8 = false;
    if (stop == n) return std::nullopt;
    std::size_t lf = stop;
    if (base[stop] == '\r') {
      if (stop + 1 == n) return std::nullopt;
      if (base[stop + 1] != '\n') {
        if (stop == line_start) return blank_line(stop, stop + 1);
        line_start = at = stop + 1;
        continue;
      }
      lf = stop + 1;  // CR LF: the LF decides
    }
    if (lf == line_start || (lf == line_start + 1 && base[line_start] == '\r')) return blank_line(line_start, lf + 1);
    found.apply(bytes.substr(field_start, lf - field_start));
    field_start = line_start = at = lf + 1;
  }
}

}  // namespace

SseParseResult parse_sse_event(SseBuffer& buffer) {
  for (;;) {
    if (buffer.empty()) return {};
    auto found = scan_first_event(buffer.view());
    if (!found) return {};
    if (found->text_length > kSseEventLimit || !found->utf8) {
      buffer.consume(found->taken);
      return {SseParseResult::Kind::Rejected, {}};
    }
    SseEvent event = found->take();
    buffer.consume(found->taken);
    if (event.event.empty() && event.data.empty()) continue;
    return {SseParseResult::Kind::Event, std::move(event)};
  }
}

}  // namespace orvik
