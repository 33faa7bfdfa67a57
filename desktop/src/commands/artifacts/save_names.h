#pragma once
// Names of the files a save creates beside its target. Each stays within the
// folder's file-name limit, however long the target's own name is.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvik::artifacts {

// "{nanoseconds since the epoch}-{process-wide counter}-{pid}"; a new one per call.
std::string unique_tag();

// ".orvik-save-lock-{first 16 hex digits of SHA-256 of the target text}"
std::string lock_file_name(std::string_view target_text);

// ".{name}.orvik-partial-w-{tag}"
std::string temp_file_name(std::string_view file_name, std::string_view tag, std::size_t name_max);

// ".{name}.orvik-partial-bak-{tag}"
std::string backup_file_name(std::string_view file_name, std::string_view tag, std::size_t name_max);

}  // namespace orvik::artifacts
