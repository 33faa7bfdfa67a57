/*
 * Serves a byte array embedded in the program as sample events; the handler accepts an absent
 * source or "fixture" and answers with a one-element array whose object holds the entire text
 * under `jsonl`.
 */
#include "commands/tasks/desktop_events.h"

#include "contract/tasks_handlers.h"

#include "core/error_text.h"

namespace orvik {

namespace embedded {
extern const unsigned char desktop_events_fixture[];
extern const std::size_t desktop_events_fixture_size;
}  // namespace embedded

std::string_view desktop_events_fixture() {
  // The length comes from the size symbol, so no terminator is needed.
  return {reinterpret_cast<const char*>(embedded::desktop_events_fixture), embedded::desktop_events_fixture_size};
}

// desktop_events_stream: the built-in sample of desktop capability events.
Reply handlers::desktop_events_stream(App&, const contract::DesktopEventsStreamArgs& args) {
  const std::optional<std::string>& source = args.source;
  if (source && *source != "fixture") return error_text(ErrorCode::ArgsInvalid, "D1 仅支持 fixture 源");
  return nlohmann::json::array({{{"jsonl", std::string(desktop_events_fixture())}}});
}

}  // namespace orvik
