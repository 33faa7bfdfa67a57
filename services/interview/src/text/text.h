#pragma once
// Text as the interviewer cuts it: into sentences, statements and clauses
// (counting, cutting and trimming are core's).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::interview {

// Sentences ending in 。！？!? or a full stop before a blank, and lines;
// each keeps its closing mark, blanks around it go.
std::vector<std::string> split_sentences(std::string_view text);
// The parts of a statement that stand on their own: sentences, parts
// between ；; and lines, each trimmed and without the comma or full stop it
// ends in; empty ones dropped. Commas and 、 inside a part stay: they join
// one thought.
std::vector<std::string> split_statements(std::string_view text);
// Without the commas, full stops and blanks it ends in; a question or
// exclamation mark stays.
std::string without_closing(std::string_view text);
// The text ending in one sentence mark: "。" put on unless it already ends
// in one of 。！？!?….
std::string as_sentence(std::string_view text);
// The leading clauses (cut after ，,；;、 or a sentence mark) that fit in
// `max_chars` together, without the mark after the last. A first clause
// longer than that is kept whole up to twice `max_chars`; past that it is
// cut and ends in "…".
std::string leading_clauses(std::string_view text, std::size_t max_chars);

}  // namespace orvik::interview
