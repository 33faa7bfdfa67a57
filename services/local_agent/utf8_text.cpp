/*
 * Walks UTF-8 text by whole sequences to trim, cut, count and clean it. The lead byte alone gives
 * the step through sequence_length(), and the functions differ in how they take bad input:
 * utf8_length() rejects it, while utf8_prefix() and file_safe() count a byte that leads nothing as
 * one unit and go on.
 */
#include "local_agent/utf8_text.h"

#include <algorithm>

namespace orvik::agent {

namespace {

// Length of the sequence starting with `lead`, 0 when it is no lead byte.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they lead nothing; likewise leads
  // above 0xF4 would pass U+10FFFF.
  if ((lead & 0xE0) == 0xC0) return lead >= 0xC2 ? 2 : 0;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return lead <= 0xF4 ? 4 : 0;
  return 0;
}

bool is_space_at(std::string_view text, std::size_t at, std::size_t& width) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
    width = 1;
    return true;
  }
  if (text.substr(at, 3) == "\xE3\x80\x80") {  // U+3000
    width = 3;
    return true;
  }
  return false;
}

}  // namespace

std::string trim_text(std::string_view text) {
  std::size_t width = 0;
  while (!text.empty() && is_space_at(text, 0, width)) text.remove_prefix(width);
  while (!text.empty()) {
    // At the last byte only a one-byte blank can match, so the three-byte U+3000 is tested
    // separately, from its own start.
    if (is_space_at(text, text.size() - 1, width)) {
      text.remove_suffix(1);
    } else if (text.size() >= 3 && text.substr(text.size() - 3) == "\xE3\x80\x80") {
      text.remove_suffix(3);
    } else {
      break;
    }
  }
  return std::string(text);
}

std::string utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
    std::size_t step = sequence_length(static_cast<unsigned char>(text[at]));
    at += step == 0 ? 1 : step;
  }
  // A sequence cut short at the end can push at past the text, hence the min.
  return std::string(text.substr(0, std::min(at, text.size())));
}

// On false, length holds the number of code points before the bad one.
bool utf8_length(std::string_view text, std::size_t& length) {
  length = 0;
  for (std::size_t at = 0; at < text.size(); ++length) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t step = sequence_length(lead);
    if (step == 0 || at + step > text.size()) return false;
    // Keeps the payload bits of the lead: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    unsigned int code = step == 1 ? lead : lead & (0xFF >> (step + 1));
    for (std::size_t i = 1; i < step; ++i) {
      unsigned char next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    bool overlong = (step == 3 && code < 0x800) || (step == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += step;
  }
  return true;
}

// The limit counts code points read, not written: "a / b" uses five and gives "a-b". Trailing
// dashes are dropped, and an empty result becomes "step".
std::string file_safe(std::string_view text, std::size_t max_code_points) {
  std::string out;
  std::size_t taken = 0;
  for (std::size_t at = 0; at < text.size() && taken < max_code_points; ++taken) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t step = sequence_length(c);
    if (step == 0 || at + step > text.size()) {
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
