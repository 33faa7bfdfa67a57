#pragma once
// The release manifest an update endpoint answers with.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "update/semver.h"

namespace orvik {

struct PlatformEntry {
  std::string url;
  std::string signature;
};

struct ReleaseManifest {
  std::string version_text;  // leading "v" dropped
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<std::string> url;  // used only without `platforms`
  std::optional<std::string> signature;
};

// Fails with the reason when `value` is not a valid manifest.
Result<ReleaseManifest> parse_release_manifest(const nlohmann::json& value);

// The entry of the first key that `platforms` holds, else the top-level url
// and signature.
Result<PlatformEntry> choose_platform_entry(const ReleaseManifest& manifest, const std::vector<std::string>& keys);

}  // namespace orvik
