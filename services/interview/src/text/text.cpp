#include "text/text.h"

#include <array>
#include <cstdint>

namespace orvik::interview {

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 sequence starting with `c`.
std::size_t sequence_length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  return 4;
}

constexpr std::array<std::string_view, 5> kSentenceEnds = {"。", "！", "？", "!", "?"};
constexpr std::array<std::string_view, 4> kPartEnds = {"；", ";", "\n", "\r"};
constexpr std::array<std::string_view, 5> kClauseMarks = {"，", ",", "、", "；", ";"};
// What a part may end in that says nothing: it goes when the part stands alone.
constexpr std::array<std::string_view, 8> kClosings = {"。", "，", ",", "、", "；", ";", ".", "："};

bool starts_with_any(std::string_view text, std::size_t at, std::string_view mark) {
  return text.substr(at, mark.size()) == mark;
}

template <std::size_t N>
std::size_t mark_at(std::string_view text, std::size_t at, const std::array<std::string_view, N>& marks) {
  for (std::string_view mark : marks)
    if (starts_with_any(text, at, mark)) return mark.size();
  return 0;
}

template <std::size_t N>
bool ends_with_any(std::string_view text, const std::array<std::string_view, N>& marks) {
  for (std::string_view mark : marks)
    if (text.ends_with(mark)) return true;
  return false;
}

}  // namespace

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!continuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

std::string cut_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!continuation(static_cast<unsigned char>(text[i])) && chars++ == max_chars) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string trim(std::string_view text) {
  constexpr std::string_view kIdeographicSpace = "\u3000";
  auto blank_at_front = [&](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    if (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r' || t.front() == '\f' ||
        t.front() == '\v')
      return 1;
    return t.substr(0, kIdeographicSpace.size()) == kIdeographicSpace ? kIdeographicSpace.size() : 0;
  };
  auto blank_at_back = [&](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    char c = t.back();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return 1;
    return t.size() >= kIdeographicSpace.size() && t.substr(t.size() - kIdeographicSpace.size()) == kIdeographicSpace
               ? kIdeographicSpace.size()
               : 0;
  };
  while (std::size_t n = blank_at_front(text)) text.remove_prefix(n);
  while (std::size_t n = blank_at_back(text)) text.remove_suffix(n);
  return std::string(text);
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = sequence_length(c);
    if (c >= 0x80 && (c < 0xC2 || c > 0xF4)) return false;
    if (i + len > text.size()) return false;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if (!continuation(d)) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

std::vector<std::string> split_sentences(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  auto emit = [&](std::size_t end) {
    std::string piece = trim(text.substr(start, end - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = end;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      emit(i);
      start = ++i;
      continue;
    }
    bool ended = false;
    for (std::string_view mark : kSentenceEnds) {
      if (starts_with_any(text, i, mark)) {
        i += mark.size();
        ended = true;
        break;
      }
    }
    if (!ended && text[i] == '.' && (i + 1 == text.size() || text[i + 1] == ' ')) {
      ++i;
      ended = true;
    }
    if (ended) {
      emit(i);
      continue;
    }
    ++i;
  }
  emit(text.size());
  return out;
}

std::vector<std::string> split_statements(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& sentence : split_sentences(text)) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= sentence.size();) {
      const std::size_t mark = i < sentence.size() ? mark_at(sentence, i, kPartEnds) : 0;
      if (i < sentence.size() && mark == 0) {
        ++i;
        continue;
      }
      std::string part = without_closing(std::string_view(sentence).substr(start, i - start));
      if (!part.empty()) out.push_back(std::move(part));
      if (i == sentence.size()) break;
      i += mark;
      start = i;
    }
  }
  return out;
}

std::string without_closing(std::string_view text) {
  std::string out = trim(text);
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view mark : kClosings) {
      if (out.ends_with(mark)) {
        out = trim(std::string_view(out).substr(0, out.size() - mark.size()));
        cut = true;
      }
    }
  }
  return out;
}

std::string as_sentence(std::string_view text) {
  std::string out = without_closing(text);
  if (out.empty() || ends_with_any(out, kSentenceEnds) || out.ends_with("…")) return out;
  return out + "。";
}

std::string leading_clauses(std::string_view text, std::size_t max_chars) {
  const std::string whole = without_closing(text);
  if (char_count(whole) <= max_chars) return whole;
  std::size_t kept = 0;  // bytes of the clauses that fit
  std::size_t first = whole.size();  // bytes of the first clause
  std::size_t chars = 0;
  for (std::size_t i = 0; i < whole.size();) {
    const std::size_t comma = mark_at(whole, i, kClauseMarks);
    const std::size_t stop = comma == 0 ? mark_at(whole, i, kSentenceEnds) : 0;
    if (comma == 0 && stop == 0) {
      if (!continuation(static_cast<unsigned char>(whole[i]))) ++chars;
      ++i;
      continue;
    }
    if (first == whole.size()) first = i + stop;
    if (chars > max_chars) break;
    kept = i + stop;  // a question or exclamation mark stays with its clause
    i += comma + stop;
    ++chars;
  }
  if (kept > 0) return without_closing(std::string_view(whole).substr(0, kept));
  const std::string_view clause = std::string_view(whole).substr(0, first);
  if (char_count(clause) <= 2 * max_chars) return std::string(clause);
  return cut_chars(clause, max_chars) + "…";
}

}  // namespace orvik::interview
