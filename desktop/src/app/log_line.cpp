/*
 * Picks the folder anew for each line, then leaves the write to log_to().
 */
#include "app/log_line.h"

#include "app/app.h"
#include "app/console_log.h"
#include "core/temp_folder.h"

namespace orvik {

void log_line(const App& app, std::string_view text) {
  std::filesystem::path folder = temp_folder();
  if (!is_private_folder(folder)) {
    auto own = private_run_folder(app.context().identifier);
    // Without a private folder the line is dropped.
    if (!own) return;
    folder = *own;
  }
  log_to(folder / "murvane-deskhost.log", text);
}

}  // namespace orvik
