#pragma once
// Reading single members of a JSON reply, with a fallback for any other shape.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvik {

// The member's string value when `reply` is an object holding a string there.
inline std::string string_member_or(const nlohmann::json& reply, std::string_view key, std::string_view fallback) {
  if (reply.is_object()) {
    auto it = reply.find(key);
    if (it != reply.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(fallback);
}

// The number of elements of an array member, else 0.
inline std::size_t array_member_size(const nlohmann::json& reply, std::string_view key) {
  if (!reply.is_object()) return 0;
  auto it = reply.find(key);
  return it != reply.end() && it->is_array() ? it->size() : 0;
}

// A whole number that fits a signed 64-bit integer, else 0.
inline std::int64_t int64_member_or_zero(const nlohmann::json& reply, std::string_view key) {
  if (!reply.is_object()) return 0;
  auto it = reply.find(key);
  if (it == reply.end()) return 0;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    return v <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(v) : 0;
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return 0;
}

}  // namespace orvik
