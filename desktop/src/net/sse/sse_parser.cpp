#include "net/sse/sse_parser.h"

#include <bit>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utf8.h"

namespace orvik {

namespace {

// The first CR or LF at or after `from`, or `n`. `first_high` is set to the
// first byte before it that is not ASCII, or left at npos. Sixteen bytes at
// a time where the processor has SSE2 (every x86-64 one).
std::size_t next_line_break(const char* base, std::size_t from, std::size_t n, std::size_t& first_high) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    const unsigned breaks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
    unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (breaks != 0) high &= (1u << std::countr_zero(breaks)) - 1;
    if (high != 0 && first_high == std::string_view::npos)
      first_high = i + static_cast<std::size_t>(std::countr_zero(high));
    if (breaks != 0) return i + static_cast<std::size_t>(std::countr_zero(breaks));
  }
#endif
  for (; i < n; ++i) {
    const char c = base[i];
    if (c == '\n' || c == '\r') return i;
    if (static_cast<unsigned char>(c) >= 0x80 && first_high == std::string_view::npos) first_high = i;
  }
  return n;
}

// The field a line names: the whole name before the first colon, compared
// exactly, or the whole line when it has no colon.
template <std::size_t N>
bool names_field(std::string_view line, const char (&name)[N]) {
  constexpr std::size_t size = N - 1;
  if (line.size() < size || (line.size() > size && line[size] != ':')) return false;
  for (std::size_t i = 0; i < size; ++i)
    if (line[i] != name[i]) return false;
  return true;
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

  // Neither a name nor data: dropped with its id.
  bool empty() const { return name.empty() && (data_lines == 0 || (data_lines == 1 && first_data.empty())); }

  SseEvent take() {
    return SseEvent{std::string(name), data_lines > 1 ? std::move(joined_data) : std::string(first_data),
                    id ? std::optional<std::string>(std::in_place, *id) : std::nullopt};
  }
};

// Scans lines once: a lone CR ends a line for the search of the blank line
// but stays inside the line the fields see. False when no blank line has
// arrived yet (a CR as the last byte may still become CR LF).
bool scan_first_event(std::string_view bytes, FirstEvent& found) {
  const char* base = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t field_start = 0;  // the line the fields see
  std::size_t line_start = 0;   // the line the end search sees
  std::size_t at = 0;
  auto blank_line = [&](std::size_t text_length, std::size_t taken) {
    if (field_start < text_length) found.apply(bytes.substr(field_start, text_length - field_start));
    found.text_length = text_length;
    found.taken = taken;
    return true;
  };
  for (;;) {
    std::size_t first_high = std::string_view::npos;
    std::size_t stop = next_line_break(base, at, n, first_high);
    if (first_high != std::string_view::npos && found.utf8 &&
        !is_valid_utf8(bytes.substr(first_high, stop - first_high)))
      found.utf8 = false;
    if (stop == n) return false;
    std::size_t lf = stop;
    if (base[stop] == '\r') {
      if (stop + 1 == n) return false;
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
  SseParseResult result;  // the one object every way out returns
  for (;;) {
    if (buffer.empty()) return result;
    FirstEvent found;
    if (!scan_first_event(buffer.view(), found)) return result;
    if (found.text_length > kSseEventLimit || !found.utf8) {
      buffer.consume(found.taken);
      result.kind = SseParseResult::Kind::Rejected;
      return result;
    }
    if (found.empty()) {
      buffer.consume(found.taken);
      continue;
    }
    result.kind = SseParseResult::Kind::Event;
    result.event = found.take();
    buffer.consume(found.taken);
    return result;
  }
}

}  // namespace orvik
