#include "commands/call_message.h"

#include <algorithm>

#include "core/error_text.h"

namespace orvik {

namespace {

constexpr std::size_t kMessageMaxDepth = kArgsMaxDepth + 1;

}  // namespace

Result<CallMessage> read_call_message(std::string_view text, std::string not_json) {
  auto read = read_json_marking_lone_surrogates(text, {.max_depth = kMessageMaxDepth});
  if (!read) {
    if (read.error() == too_deep_reason(kMessageMaxDepth))
      return error_text(ErrorCode::ArgsInvalid, "arguments " + too_deep_reason(kArgsMaxDepth));
    return fail(std::move(not_json));
  }
  CallMessage out{std::move(read->value), {}};
  for (auto at : read->lone_surrogates) {
    // At "/args/<key>" or below it: that argument is unreadable (a key of
    // the arguments that held one is no key a command takes).
    if (at.empty()) return fail(std::move(not_json));
    while (!at.parent_pointer().parent_pointer().empty()) at = at.parent_pointer();
    if (at.parent_pointer().empty() || at.parent_pointer().back() != "args") return fail(std::move(not_json));
    if (std::find(out.unreadable_args.begin(), out.unreadable_args.end(), at.back()) == out.unreadable_args.end())
      out.unreadable_args.push_back(at.back());
  }
  return out;
}

}  // namespace orvik
