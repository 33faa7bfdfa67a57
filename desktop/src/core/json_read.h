#pragma once
// Strict JSON reading for files and lines the console reads itself.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orvik {

struct JsonReadRules {
  // Arrays and objects nested deeper than this are refused.
  std::size_t max_depth = 128;
  // Refuse a top-level object that names one key twice (the reader would
  // otherwise keep the last one silently).
  bool unique_top_level_keys = false;
};

// One JSON value filling the whole text. Refused: a byte order mark, a NUL
// byte, invalid UTF-8, trailing content, and whatever `rules` forbid. The error text says
// why, without quoting the input.
Result<nlohmann::json> read_json(std::string_view text, const JsonReadRules& rules = {});

// The reason read_json gives for a value nested deeper than `max_depth`.
std::string too_deep_reason(std::size_t max_depth);

}  // namespace orvik
