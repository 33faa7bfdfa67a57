#pragma once
#include <filesystem>

namespace orvik {

// The user's temporary folder: $TMPDIR, else /tmp.
std::filesystem::path temp_folder();

// Appends `text` plus "\n" to `file` in one write; failures are ignored.
void append_text_line(const std::filesystem::path& file, std::string_view text);

}  // namespace orvik
