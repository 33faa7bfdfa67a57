#include "settings/audit.h"

#include <chrono>
#include <string>

#include "app/app.h"
#include "core/temp_folder.h"
#include "settings/audit_time.h"
#include "settings/bridge_state.h"
#include "settings/redact.h"

namespace orvik {

void write_audit(App& app, std::string_view kind, std::string_view summary) {
  nlohmann::json entry = {{"at", audit_timestamp(std::chrono::system_clock::now())},
                          {"kind", std::string(kind)},
                          {"summary", std::string(summary)}};
  append_audit_line(bridge_state(app).audit_path.get(), entry);
}

void append_audit_line(const std::filesystem::path& path, const nlohmann::json& entry) {
  // The whole line goes out in one append, so concurrent writers (threads
  // or processes) never interleave inside a line.
  std::string line = redact_value(entry).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  append_text_line(path, line);
}

}  // namespace orvik
