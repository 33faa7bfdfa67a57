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
// first byte before it that is not ASCII, or left at npos. Where the
// processor has SSE2 (every x86-64 one), 64 bytes at a time while they hold
// nothing to note, else sixteen.
std::size_t next_line_break(const char* base, std::size_t from, std::size_t n, std::size_t& first_high) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  auto breaks_in = [&](__m128i bytes) { return _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)); };
  // Sixteen bytes first: most lines end within them.
  while (i + 16 <= n) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    const unsigned breaks = static_cast<unsigned>(_mm_movemask_epi8(breaks_in(bytes)));
    unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (breaks != 0) high &= (1u << std::countr_zero(breaks)) - 1;
    if (high != 0 && first_high == std::string_view::npos)
      first_high = i + static_cast<std::size_t>(std::countr_zero(high));
    if (breaks != 0) return i + static_cast<std::size_t>(std::countr_zero(breaks));
    i += 16;
    for (; i + 64 <= n; i += 64) {
      const auto* at = reinterpret_cast<const __m128i*>(base + i);
      const __m128i a = _mm_loadu_si128(at);
      const __m128i b = _mm_loadu_si128(at + 1);
      const __m128i c = _mm_loadu_si128(at + 2);
      const __m128i d = _mm_loadu_si128(at + 3);
      __m128i noted = _mm_or_si128(_mm_or_si128(breaks_in(a), breaks_in(b)), _mm_or_si128(breaks_in(c), breaks_in(d)));
      if (first_high == std::string_view::npos)
        noted = _mm_or_si128(noted, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
      if (_mm_movemask_epi8(noted) != 0) break;
    }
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

// A view into the line even when empty, so that its offset is known.
std::string_view field_value(std::string_view line, std::size_t name_size) {
  if (line.size() <= name_size) return line.substr(line.size());
  std::string_view value = line.substr(name_size + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return value;
}

// The offset of `part`, a view into `bytes`.
std::size_t offset_in(std::string_view bytes, std::string_view part) {
  return static_cast<std::size_t>(part.data() - bytes.data());
}

// One line of the first event as the fields see it (split at LF only, one
// trailing CR removed), kept in `scan` as offsets into `bytes`.
void apply_line(std::string_view bytes, std::string_view line, SseScan& scan) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == ':') return;
  if (names_field(line, "data")) {
    std::string_view value = field_value(line, 4);
    if (scan.data_lines == 1) scan.joined_data = bytes.substr(scan.first_data_at, scan.first_data_size);
    if (scan.data_lines == 0) {
      scan.first_data_at = offset_in(bytes, value);
      scan.first_data_size = value.size();
    } else {
      scan.joined_data += '\n';
      scan.joined_data += value;
    }
    ++scan.data_lines;
  } else if (names_field(line, "event")) {
    std::string_view value = field_value(line, 5);
    scan.name_at = offset_in(bytes, value);
    scan.name_size = value.size();
  } else if (names_field(line, "id")) {
    std::string_view value = field_value(line, 2);
    if (!value.empty() && value.find('\0') == std::string_view::npos) {
      scan.has_id = true;
      scan.id_at = offset_in(bytes, value);
      scan.id_size = value.size();
    }
  }
}

// Neither a name nor data: dropped with its id.
bool no_name_or_data(const SseScan& scan) {
  return scan.name_size == 0 && (scan.data_lines == 0 || (scan.data_lines == 1 && scan.first_data_size == 0));
}

// Written into the result's own strings, with no event in between.
void take_event(std::string_view bytes, SseScan& scan, SseEvent& event) {
  event.event.assign(bytes.substr(scan.name_at, scan.name_size));
  if (scan.data_lines > 1) {
    event.data = std::move(scan.joined_data);
  } else {
    event.data.assign(bytes.substr(scan.first_data_at, scan.first_data_size));
  }
  if (scan.has_id) event.id.emplace(bytes.substr(scan.id_at, scan.id_size));
}

// Where the bytes from `from` to the end stop being whole code points: at a
// lead byte among the last three whose sequence may go on in the next piece.
// Checking UTF-8 up to there and on from there next time judges the line as
// one check of it would, since a cut before a lead byte splits no sequence.
std::size_t whole_code_points_end(std::string_view bytes, std::size_t from) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n - from; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    return c >= 0xC0 ? n - back : n;
  }
  return n;
}

struct EventEnd {
  std::size_t text_length = 0;  // bytes before the blank line
  std::size_t taken = 0;        // text and blank line
};

// Reads lines on from where the last call stopped: a lone CR ends a line for
// the search of the blank line but stays inside the line the fields see.
// Nothing when no blank line has arrived yet (a CR as the last byte may
// still become CR LF); the next call goes on from there.
// Out of line: inlined, it leaves the caller short of registers.
[[gnu::noinline]] std::optional<EventEnd> scan_first_event(std::string_view bytes, SseScan& scan) {
  const char* base = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t at = scan.at;
  std::size_t line_start = scan.line_start;
  std::size_t field_start = scan.field_start;
  bool utf8 = scan.utf8;
  auto check_utf8 = [&](std::size_t first_high, std::size_t end) {
    if (first_high < end && utf8 && !is_valid_utf8(bytes.substr(first_high, end - first_high))) utf8 = false;
  };
  auto wait_at = [&](std::size_t next) -> std::optional<EventEnd> {
    scan.at = next;
    scan.line_start = line_start;
    scan.field_start = field_start;
    scan.utf8 = utf8;
    return std::nullopt;
  };
  auto blank_line = [&](std::size_t text_length, std::size_t taken) {
    if (field_start < text_length) apply_line(bytes, bytes.substr(field_start, text_length - field_start), scan);
    scan.utf8 = utf8;
    return EventEnd{text_length, taken};
  };
  for (;;) {
    std::size_t first_high = std::string_view::npos;
    std::size_t stop = next_line_break(base, at, n, first_high);
    if (stop == n) {
      std::size_t whole = whole_code_points_end(bytes, at);
      check_utf8(first_high, whole);
      return wait_at(whole);
    }
    check_utf8(first_high, stop);
    std::size_t lf = stop;
    if (base[stop] == '\r') {
      if (stop + 1 == n) return wait_at(stop);
      if (base[stop + 1] != '\n') {
        if (stop == line_start) return blank_line(stop, stop + 1);
        line_start = at = stop + 1;
        continue;
      }
      lf = stop + 1;  // CR LF: the LF decides
    }
    if (lf == line_start || (lf == line_start + 1 && base[line_start] == '\r')) return blank_line(line_start, lf + 1);
    apply_line(bytes, bytes.substr(field_start, lf - field_start), scan);
    field_start = line_start = at = lf + 1;
  }
}

}  // namespace

SseParseResult parse_sse_event(SseBuffer& buffer) {
  SseParseResult result;  // the one object every way out returns
  for (;;) {
    if (buffer.empty()) return result;
    SseScan& scan = buffer.scan();
    auto end = scan_first_event(buffer.view(), scan);
    if (!end) return result;
    if (end->text_length > kSseEventLimit || !scan.utf8) {
      buffer.consume(end->taken);
      result.kind = SseParseResult::Kind::Rejected;
      return result;
    }
    if (no_name_or_data(scan)) {
      buffer.consume(end->taken);
      continue;
    }
    result.kind = SseParseResult::Kind::Event;
    take_event(buffer.view(), scan, result.event);
    buffer.consume(end->taken);
    return result;
  }
}

}  // namespace orvik
