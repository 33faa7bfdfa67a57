/*
 * Reads the developer environment's state file into a DevEnvState, leaving out what has the wrong
 * type instead of failing. The top-level tenant is taken first, then the protocol decides whether
 * key-file paths and profiles are read at all. Listed profiles win; the top-level subject is used
 * only when none of them is usable.
 */
#include "settings/devenv_state.h"

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/private_files.h"
#include "core/utf8.h"
#include "settings/settings_folders.h"

namespace orvik {

using nlohmann::json;

namespace {

// A member of the wrong type counts as absent.
std::optional<std::string> string_member(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string trimmed_member(const json& object, const char* key) {
  // Missing, of the wrong type or blank: all come out empty.
  return std::string(trim(string_member(object, key).value_or("")));
}

std::vector<TenantProfile> profiles_of(const json& profiles) {
  std::vector<TenantProfile> out;
  if (!profiles.is_array()) return out;
  for (const json& element : profiles) {
    TenantProfile profile{trimmed_member(element, "tenant"), trimmed_member(element, "subject"), "", {}};
    // Also drops elements that are not objects, since both members then read as empty.
    if (profile.tenant.empty() || profile.subject.empty()) continue;
    profile.grant_id = string_member(element, "grant_id").value_or("");
    // Entries that are not strings are skipped: ["a", 1, "b"] gives "a" and "b".
    if (auto scopes = element.find("scopes"); scopes != element.end() && scopes->is_array())
      for (const json& scope : *scopes)
        if (scope.is_string()) profile.scopes.push_back(scope.get<std::string>());
    out.push_back(std::move(profile));
  }
  return out;
}

}  // namespace

std::optional<DevEnvState> load_devenv_state(const std::filesystem::path& path) {
  auto text = read_utf8_file(path, kSettingsFileCap);
  if (!text) return std::nullopt;
  auto parsed = read_json(*text);
  if (!parsed) return std::nullopt;
  const json& file = *parsed;

  DevEnvState state;
  if (auto tenant = string_member(file, "tenant"); tenant && !tenant->empty()) state.tenant = tenant;
  // A missing protocol compares unequal as well, so such a file yields at most its tenant.
  if (string_member(file, "protocol") != kDevEnvProtocol) return state;

  // The const operator[] needs an existing key, so contains() is asked first.
  json key_files = file.contains("key_files") && file["key_files"].is_object() ? file["key_files"] : json::object();
  state.cmdcenter_key_file = string_member(key_files, "cmdcenter");
  state.capabilities_read_key_file = string_member(key_files, "capabilities_read");
  if (file.contains("profiles")) state.profiles = profiles_of(file["profiles"]);
  if (state.profiles.empty()) {
    std::string subject = trimmed_member(file, "subject");
    // Unlike a listed profile, this one may have an empty tenant, and its tenant is not trimmed.
    if (!subject.empty()) state.profiles.push_back({string_member(file, "tenant").value_or(""), subject, "", {}});
  }
  return state;
}

}  // namespace orvik
