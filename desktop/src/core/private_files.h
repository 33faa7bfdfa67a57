#pragma once
// Reading and writing the per-user files that hold settings, keys and logs.
// Everything created here is owner-only: folders 0700, files 0600.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvik {

// The whole file; nothing when it is missing or unreadable.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// The whole file when it is valid UTF-8; nothing otherwise.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

// Creates `folder` and its missing parents, each new one 0700. False when
// the folder does not exist afterwards.
bool create_private_folders(const std::filesystem::path& folder);

// Replaces the file's content with `text` so that a crash mid-write leaves
// either the old or the new content: a temporary file in the same folder,
// flushed to disk, renamed over the target, the folder flushed. The result
// is 0600. An existing target that this process may not write is left alone
// and reported. The error is the operating system's text.
Status replace_file_contents(const std::filesystem::path& path, std::string_view text);

}  // namespace orvik
