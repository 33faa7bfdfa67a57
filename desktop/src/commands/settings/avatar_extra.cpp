/*
 * Lists the files of the extra avatar folder, which is derived from the parent of the config path.
 * The handler walks that folder once, lets vrm_stem choose entries by name alone, sorts the chosen
 * ones by stem and turns each into a JSON object. A folder that cannot be opened gives an empty
 * array, not an error.
 */
#include "contract/settings_handlers.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/utf8.h"
#include "settings/bridge_state.h"
#include "settings/settings_folders.h"

namespace orvik {

using nlohmann::json;

namespace {

struct ExtraAvatar {
  std::string name;  // the file stem
  std::string path;
};

// The stem of a name whose extension is "vrm" in any ASCII case; nothing
// otherwise. A name whose only "." comes first has no extension.
std::optional<std::string> vrm_stem(const std::string& file_name) {
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string_view ext = std::string_view(file_name).substr(dot + 1);
  if (ext.size() != 3) return std::nullopt;
  const char* vrm = "vrm";
  // Setting bit 0x20 lower-cases an ASCII letter: "V" (0x56) becomes 0x76, "v". No other byte
  // reaches the three expected values.
  for (std::size_t i = 0; i < 3; ++i)
    if ((ext[i] | 0x20) != vrm[i]) return std::nullopt;
  std::string stem = file_name.substr(0, dot);
  if (!is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

}  // namespace

Reply handlers::avatar_extra_list(App& app) {
  std::filesystem::path folder = extra_avatar_folder(bridge_state(app).config_path.get().parent_path());

  std::vector<ExtraAvatar> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  // An error while advancing ends the walk; the entries found so far are still returned.
  for (; !ec && it != end; it.increment(ec)) {
    std::string file_name = it->path().filename().string();
    if (auto stem = vrm_stem(file_name)) found.push_back({*stem, lossy_utf8((folder / file_name).string())});
  }
  // Names compare byte by byte, so "Zoe" comes before "amy".
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

  json out = json::array();
  for (const auto& avatar : found)
    out.push_back({{"id", "x_" + avatar.name}, {"name", avatar.name}, {"path", avatar.path}});
  return out;
}

}  // namespace orvik
