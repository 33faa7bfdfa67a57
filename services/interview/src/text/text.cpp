/*
 * Cuts UTF-8 text at Chinese and ASCII punctuation and tidies what the pieces end in.
 * split_statements() refines the output of split_sentences(), and without_closing() does the
 * trimming for the statement, sentence and clause functions. Positions are byte offsets, while
 * length limits count characters. Scanning a byte at a time works because a UTF-8 mark cannot
 * match from the middle of another character.
 */
#include "text/text.h"

#include <array>

#include "core/utf8.h"

namespace orvik::interview {

namespace {

constexpr std::array<std::string_view, 5> kSentenceEnds = {"。", "！", "？", "!", "?"};
constexpr std::array<std::string_view, 4> kPartEnds = {"；", ";", "\n", "\r"};
constexpr std::array<std::string_view, 5> kClauseMarks = {"，", ",", "、", "；", ";"};
// What a part may end in that says nothing: it goes when the part stands alone.
constexpr std::array<std::string_view, 8> kClosings = {"。", "，", ",", "、", "；", ";", ".", "："};

bool starts_with_any(std::string_view text, std::size_t at, std::string_view mark) {
  return text.substr(at, mark.size()) == mark;
}

// The byte length of the mark found at `at`, 0 for none: 3 for "，", 1 for ",". Callers add it to
// their offset to step over the mark.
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

std::vector<std::string> split_sentences(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  auto emit = [&](std::size_t end) {
    std::string piece(trim_blanks(text.substr(start, end - start)));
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
    // A full stop needs a space or the end of the text after it, so "3.5" stays whole while "Hi.
    // Yes" splits in two.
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
    // Runs up to i == size so that the last part takes the same path as one before a mark, with
    // mark 0.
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
  std::string out(trim_blanks(text));
  // Passes repeat until one cuts nothing, since marks can stack in any order: "好。，" loses "，" in
  // the first pass and "。" in the second.
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view mark : kClosings) {
      if (out.ends_with(mark)) {
        out = std::string(trim_blanks(std::string_view(out).substr(0, out.size() - mark.size())));
        cut = true;
      }
    }
  }
  return out;
}

std::string as_sentence(std::string_view text) {
  std::string out = without_closing(text);
  // Empty text stays empty rather than become a lone "。"; "OK." comes out as "OK。".
  if (out.empty() || ends_with_any(out, kSentenceEnds) || out.ends_with("…")) return out;
  return out + "。";
}

std::string leading_clauses(std::string_view text, std::size_t max_chars) {
  std::string whole = without_closing(text);
  if (utf8_length(whole) <= max_chars) return whole;
  std::size_t kept = 0;              // bytes of the clauses that fit
  std::size_t first = whole.size();  // bytes of the first clause
  std::size_t chars = 0;
  // With max_chars 7, "我先说，然后你说，最后总结" has 3 characters before the first comma, so kept becomes 9
  // bytes; the second comma comes after 8 characters, which is over, and the result is "我先说". With
  // 8, both clauses fit.
  for (std::size_t i = 0; i < whole.size();) {
    const std::size_t comma = mark_at(whole, i, kClauseMarks);
    const std::size_t stop = comma == 0 ? mark_at(whole, i, kSentenceEnds) : 0;
    if (comma == 0 && stop == 0) {
      if (!is_utf8_continuation(whole[i])) ++chars;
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
  // Here no clause fitted. With max_chars 10, a first clause of 18 characters is returned whole;
  // one of 25 becomes its first 10 and "…".
  if (utf8_length(clause) <= 2 * max_chars) return std::string(clause);
  return first_chars(clause, max_chars) + "…";
}

}  // namespace orvik::interview
