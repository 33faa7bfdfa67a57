#pragma once
// The JSON text of one command call, as the page's invoke or the runner
// sends it: {"cmd", "args", ...}. Its arguments nest no deeper than a JSON
// file the console reads back; a deeper text is refused while it is read,
// before a copy, redaction or dump walks it recursively and runs out of stack.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/result.h"

namespace orvik {

inline constexpr std::size_t kArgsMaxDepth = JsonReadRules{}.max_depth;

struct CallMessage {
  nlohmann::json message;
  // The arguments whose value holds a lone UTF-16 surrogate (JSON.stringify
  // writes one as its escape): the call is read, and each of them is refused
  // as its command takes it.
  std::vector<std::string> unreadable_args;
};

// The message; "ARGS_INVALID: arguments nested deeper than 128 levels" when
// any of it nests deeper than the arguments may (one level more, for the
// message around them), and `not_json` when the text is no JSON at all or
// holds a lone surrogate outside the arguments.
Result<CallMessage> read_call_message(std::string_view text, std::string not_json);

}  // namespace orvik
