#pragma once
// The save dialog of artifact_save. Runs on a thread of the blocking pool,
// never the window thread, and waits there until the user answers.
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace orvik {

class App;

// The chosen path, nothing when cancelled, or an error text. The suggested
// name is pre-filled trimmed; a blank one pre-fills nothing.
Result<std::optional<std::filesystem::path>> pick_save_path(App& app, std::string title, std::string suggested_name);

}  // namespace orvik
