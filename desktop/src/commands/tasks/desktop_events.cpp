#include "commands/tasks/desktop_events.h"

#include "core/error_text.h"

namespace orvik {

namespace embedded {
extern const unsigned char desktop_events_fixture[];
extern const std::size_t desktop_events_fixture_size;
}  // namespace embedded

std::string_view desktop_events_fixture() {
  return {reinterpret_cast<const char*>(embedded::desktop_events_fixture), embedded::desktop_events_fixture_size};
}

namespace {

Reply desktop_events_stream(Invocation& in) {
  std::optional<std::string> source = in.args.optional_string("source");
  if (source && *source != "fixture") return error_text(ErrorCode::ArgsInvalid, "D1 仅支持 fixture 源");
  return nlohmann::json::array({{{"jsonl", std::string(desktop_events_fixture())}}});
}

}  // namespace

std::vector<CommandSpec> desktop_event_commands() {
  return {{"desktop_events_stream", CommandKind::Sync, false, desktop_events_stream}};
}

}  // namespace orvik
