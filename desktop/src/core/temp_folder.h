#pragma once
#include <filesystem>
#include <string_view>

namespace orvik {

// The user's temporary folder: $TMPDIR, else /tmp.
std::filesystem::path temp_folder();

// Appends `text` plus "\n" to `file` in one write; failures are ignored.
void append_text_line(const std::filesystem::path& file, std::string_view text);

// The same for a file in a folder other users may write to (the temporary
// folder): a symbolic link at `file` is not followed, and only a regular
// file this user owns is written; a new one is 0600.
void append_own_line(const std::filesystem::path& file, std::string_view text);

}  // namespace orvik
