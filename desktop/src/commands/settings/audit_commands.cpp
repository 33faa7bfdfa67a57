#include "contract/settings_handlers.h"

#include <algorithm>

#include "contract/texts.h"
#include "core/error_text.h"
#include "core/json_read.h"
#include "core/private_files.h"
#include "core/text_lines.h"
#include "settings/audit.h"
#include "settings/bridge_state.h"

namespace orvik {

using nlohmann::json;

namespace {

constexpr std::uint64_t kDefaultTail = 50;
constexpr std::uint64_t kMaxTail = 500;
// How much of the log's end the tail is taken from, however long the log or
// its lines.
constexpr std::size_t kTailBytes = 4 << 20;

bool is_page_audit_kind(const json& entry) {
  if (!entry.is_object()) return false;
  auto kind = entry.find("kind");
  if (kind == entry.end() || !kind->is_string()) return false;
  for (const char* allowed : {"authz", "error", "intent", "api_summary", "verification"})
    if (*kind == allowed) return true;
  return false;
}

}  // namespace

// The entry goes in as given (no time stamp added), redacted like any line.
Reply handlers::audit_append(App& app, const contract::AuditAppendArgs& args) {
  const json& entry = args.entry;
  if (!is_page_audit_kind(entry)) return error_text(ErrorCode::ArgsInvalid, texts::kAuditKind);
  append_audit_line(bridge_state(app).audit_path.get(), entry);
  return json();
}

// The last lines that parse, oldest first; never fails.
Reply handlers::audit_read_tail(App& app, const contract::AuditReadTailArgs& args) {
  std::uint64_t count = std::min(args.n.value_or(kDefaultTail), kMaxTail);
  json out = json::array();
  auto text = read_utf8_tail(bridge_state(app).audit_path.get(), kTailBytes);
  if (!text) return out;
  std::vector<std::string_view> lines = split_lines(*text);
  std::size_t first = lines.size() - std::min<std::size_t>(lines.size(), count);
  for (std::size_t i = first; i < lines.size(); ++i)
    if (auto value = read_json(lines[i])) out.push_back(std::move(*value));
  return out;
}

}  // namespace orvik
