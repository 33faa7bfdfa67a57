#include "core/utf8.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace orvik {

namespace {

// Decodes one code point at `pos`; nothing for an invalid sequence. `len`
// receives the bytes consumed (1 on failure, so the caller can skip).
std::optional<char32_t> decode(std::string_view s, std::size_t pos, std::size_t& len) {
  len = 1;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) return b0;
  std::size_t need;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= s.size()) return std::nullopt;
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  len = need + 1;
  return cp;
}

// Length of the well-formed sequence of two to four bytes at `p` (Unicode's
// table of well-formed byte sequences), or 0.
std::size_t valid_sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  const std::ptrdiff_t left = end - p;
  auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(p[1]) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !continuation(p[2])) return 0;
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    return p[1] >= low && p[1] <= high ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !continuation(p[2]) || !continuation(p[3])) return 0;
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    return p[1] >= low && p[1] <= high ? 4 : 0;
  }
  return 0;
}

// The end of the well-formed text from `p`: `end`, or the first byte that
// starts no well-formed sequence.
const unsigned char* valid_run_end(const unsigned char* p, const unsigned char* end) {
  while (p < end) {
    // ASCII bytes 32 and then eight at a time: the bulk of most texts needs
    // no decoding.
    while (end - p >= 32) {
      std::uint64_t words[4];
      std::memcpy(words, p, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) != 0) break;
      p += 32;
    }
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ull) != 0) break;
      p += 8;
    }
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t len = valid_sequence(p, end);
    if (len == 0) return p;
    p += len;
  }
  return end;
}

// Length of the white-space character ending at `end`, or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    std::size_t start = end - len;
    if (is_utf8_continuation(s[start])) continue;
    std::size_t used = 0;
    auto cp = decode(s, start, used);
    if (cp && used == len && is_unicode_white_space(*cp)) return len;
    return 0;
  }
  return 0;
}

// The characters that start in the `vectors` blocks of 16 bytes at `at`,
// counted in the lanes of vectors: a character starts at every byte but a
// continuation byte (10xxxxxx, below -64 as signed). At most four blocks, so
// that a lane of the two halves added holds no more than eight.
std::size_t starts_in_blocks(const char* at, std::size_t vectors) {
  using Lanes = signed char __attribute__((vector_size(16)));
  Lanes starts{};
  for (std::size_t i = 0; i < vectors; ++i) {
    Lanes bytes;
    std::memcpy(&bytes, at + i * sizeof bytes, sizeof bytes);
    starts -= bytes > -65;  // a true lane is -1
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &starts, sizeof halves);
  return static_cast<std::size_t>(((halves[0] + halves[1]) * 0x0101010101010101ull) >> 56);
}

}  // namespace

bool is_unicode_white_space(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* end = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size();
  return valid_run_end(reinterpret_cast<const unsigned char*>(bytes.data()), end) == end;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  // Valid runs are copied whole; each byte that starts no valid sequence
  // becomes one U+FFFD.
  for (;;) {
    const unsigned char* bad = valid_run_end(p, end);
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(bad - p));
    if (bad == end) return out;
    out += "\xEF\xBF\xBD";
    p = bad + 1;
  }
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 0;
    auto cp = decode(text, pos, len);
    if (!cp || !is_unicode_white_space(*cp)) break;
    pos += len;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t len = white_space_before(text, end);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view trim_blanks(std::string_view text) {
  constexpr std::string_view kIdeographicSpace = "\u3000";
  auto ascii_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  // The length of the blank at either end, 0 when there is none.
  auto blank_at_front = [&](std::string_view t) -> std::size_t {
    if (!t.empty() && ascii_blank(t.front())) return 1;
    return t.starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
  };
  auto blank_at_back = [&](std::string_view t) -> std::size_t {
    if (!t.empty() && ascii_blank(t.back())) return 1;
    return t.ends_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
  };
  while (std::size_t n = blank_at_front(text)) text.remove_prefix(n);
  while (std::size_t n = blank_at_back(text)) text.remove_suffix(n);
  return text;
}

Utf8Prefix utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  std::size_t seen = 0;
  // Blocks while they cannot hold the character after the last one kept,
  // large ones first.
  for (std::size_t block : {64, 16}) {
    while (text.size() - pos >= block && count - seen >= block) {
      seen += starts_in_blocks(text.data() + pos, block / 16);
      pos += block;
    }
  }
  for (; pos < text.size(); ++pos) {
    if (is_utf8_continuation(text[pos])) continue;
    if (seen == count) return {text.substr(0, pos), true};
    ++seen;
  }
  return {text, false};
}

std::string first_chars(std::string_view text, std::size_t count) { return std::string(utf8_prefix(text, count).text); }

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    if (!is_utf8_continuation(c)) ++count;
  return count;
}

std::size_t utf8_char_length(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  if (*p < 0x80) return 1;
  return valid_sequence(p, reinterpret_cast<const unsigned char*>(text.data()) + text.size());
}

std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && is_utf8_continuation(text[end])) --end;
  return text.substr(0, end);
}

}  // namespace orvik
