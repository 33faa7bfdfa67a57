#include "commands/call_message.h"

#include "core/error_text.h"

namespace orvik {

namespace {

constexpr std::size_t kMessageMaxDepth = kArgsMaxDepth + 1;

}  // namespace

Result<nlohmann::json> read_call_message(std::string_view text, std::string not_json) {
  auto message = read_json(text, {.max_depth = kMessageMaxDepth});
  if (message) return message;
  if (message.error() == too_deep_reason(kMessageMaxDepth))
    return error_text(ErrorCode::ArgsInvalid, "arguments " + too_deep_reason(kArgsMaxDepth));
  return fail(std::move(not_json));
}

}  // namespace orvik
