/*
 * Reads and trims a key file; a failed read and a blank file both give an empty key.
 */
#include "settings/key_file.h"

#include "core/private_files.h"
#include "core/utf8.h"
#include "settings/settings_folders.h"

namespace orvik {

std::string read_key_file(const std::filesystem::path& path) {
  auto text = read_utf8_file(path, kSettingsFileCap);
  return text ? std::string(trim(*text)) : std::string();
}

}  // namespace orvik
