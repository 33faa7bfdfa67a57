#pragma once
// The temporary folder, this user's private run-time folder, and lines
// appended to files in them.
#include <filesystem>
#include <optional>
#include <string_view>

namespace orvik {

// The user's temporary folder: $TMPDIR, else /tmp.
std::filesystem::path temp_folder();

// True when only this user may change what is in `folder`: a real folder
// (not a link) owned by this user that no one else may write to.
bool is_private_folder(const std::filesystem::path& folder);

// This user's folder for the run-time files of the application `identifier`
// (the single-instance lock and socket; the shell log when the temporary
// folder is shared): $XDG_RUNTIME_DIR/<identifier>, else
// <temporary folder>/<identifier>-<uid>, made 0700. When what is at that name
// is not ours (a folder another user made first in a shared folder, a link,
// a file), the user's cache folder ($XDG_CACHE_HOME, else ~/.cache) /
// <identifier> instead, where no one else can plant anything. Nothing when
// neither can be had.
std::optional<std::filesystem::path> private_run_folder(std::string_view identifier);

// Appends `text` plus "\n" to `file` in one write; failures are ignored.
// Opened without waiting (a FIFO at the name is not waited on) and written
// only when it is a regular file; a new one is 0600.
void append_text_line(const std::filesystem::path& file, std::string_view text);

// The same for a file in a folder other users may write to (the temporary
// folder): a symbolic link at `file` is not followed, and only a regular
// file this user owns, under that one name, is written; a new one is 0600.
void append_own_line(const std::filesystem::path& file, std::string_view text);

}  // namespace orvik
