#pragma once
// The audit log "orvik-desktop-audit.jsonl": redacted JSON lines. Writing
// never fails a command: every error drops the entry silently.
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvik {

class App;

// Appends {"at", "kind", "summary"} (time taken now) to the audit file.
void write_audit(App& app, std::string_view kind, std::string_view summary);

// Appends one redacted JSON line to `path`; safe under concurrent callers.
void append_audit_line(const std::filesystem::path& path, const nlohmann::json& entry);

}  // namespace orvik
