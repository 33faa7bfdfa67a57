#pragma once
#include <filesystem>
#include <string>

namespace orvik {

// The key held in a key file, white space around it removed; empty when the
// file is missing, unreadable or not valid UTF-8.
std::string read_key_file(const std::filesystem::path& path);

}  // namespace orvik
