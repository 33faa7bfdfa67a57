/*
 * Builds part of a file name by walking the text one UTF-8 character at a time, then trimming the
 * end.
 */
#include "local_agent/utf8_text.h"

#include "core/utf8.h"

namespace orvik::agent {

std::string file_safe(std::string_view text, std::size_t max_code_points) {
  std::string out;
  std::size_t taken = 0;
  // The limit counts characters read, not written: "a: b" with a limit of 3 reads "a", ":" and the
  // space, makes "a-" and ends as "a".
  for (std::size_t at = 0; at < text.size() && taken < max_code_points; ++taken) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t step = utf8_char_length(text, at);
    if (step == 0) {
      out += '-';
      at += 1;
    } else if (step > 1) {
      out.append(text.substr(at, step));
      at += step;
    } else {
      bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
      if (keep) {
        out += static_cast<char>(c);
      } else if (out.empty() || out.back() != '-') {
        out += '-';
      }
      at += 1;
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "step" : out;
}

}  // namespace orvik::agent
