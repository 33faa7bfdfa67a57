/*
 * Converts bytes to padded base64 and back, three bytes to four symbols at a time through a 24-bit
 * group. Encoding indexes the alphabet, and decoding uses a reverse table built from it at compile
 * time. All checks sit in base64_decode_explained; base64_decode runs it and drops the reason.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace orvik {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit value, or to -1 outside the alphabet, "=" included. Indexes go through
// unsigned char, since a plain char may be negative.
constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kTable = make_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[group >> shift & 0x3f];
  }
  // One byte left gives two symbols and "==", two give three and "=": "M" becomes "TQ==".
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[group >> 18 & 0x3f];
    out += kAlphabet[group >> 12 & 0x3f];
    out += rest == 2 ? kAlphabet[group >> 6 & 0x3f] : '=';
    out += '=';
  }
  return out;
}

std::variant<std::string, Base64Refusal> base64_decode_explained(std::string_view text) {
  auto at = [](std::string_view what, char c, std::size_t offset) {
    return Base64Refusal{std::string(what) + " " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
                         std::to_string(offset) + "."};
  };
  std::size_t padding = 0;
  // Counts at most two "=", so in "A===" the scan below meets the first one and refuses it as
  // padding.
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  // A symbol outside the alphabet is named first, wherever it stands.
  for (std::size_t i = 0; i + padding < text.size(); ++i)
    if (kTable[static_cast<unsigned char>(text[i])] < 0)
      return text[i] == '=' ? Base64Refusal{"Invalid padding."} : at("Invalid symbol", text[i], i);
  // Comes after the symbol scan, so "ab-" is refused for symbol 45 at offset 2, not for its
  // length.
  if (text.size() % 4 != 0) return Base64Refusal{"Invalid input length."};
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      std::int8_t v = kTable[static_cast<unsigned char>(text[i + j])];
      // Only padding can still be negative here, and it adds zero bits.
      group = group << 6 | static_cast<std::uint32_t>(v < 0 ? 0 : v);
    }
    std::size_t bytes = last ? 3 - padding : 3;
    // The bits behind the last byte must be zero, or two texts decode alike.
    if (last && padding > 0 && (group & ((1u << (8 * padding)) - 1)) != 0) {
      // "TR==" ends up here: R is 17, whose low four bits are 0001, so symbol 82 at offset 1 is
      // named. "TQ==" passes, as Q is 16.
      std::size_t offset = text.size() - padding - 1;
      return at("Invalid last symbol", text[offset], offset);
    }
    for (std::size_t k = 0; k < bytes; ++k) out.push_back(static_cast<char>(group >> (16 - 8 * k) & 0xff));
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  auto decoded = base64_decode_explained(text);
  if (auto* bytes = std::get_if<std::string>(&decoded)) return std::move(*bytes);
  return std::nullopt;
}

}  // namespace orvik
