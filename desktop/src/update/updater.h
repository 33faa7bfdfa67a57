#pragma once
// The updater: asks the release endpoints for a newer release, and downloads,
// verifies and hands a found release to the installer step.
#include <optional>
#include <string>

#include "app/app_context.h"
#include "core/result.h"
#include "update/semver.h"
#include "update/update_platform.h"
#include "update/update_state.h"

namespace orvik {

struct Updater {
  UpdaterConfig settings;
  UpdatePlatform platform;
  std::string current_version;
  SemVer current;
};

// Fails when no endpoint is configured or this system is not served.
Result<Updater> build_updater(const UpdaterConfig& settings, const std::string& current_version);

// The endpoints in order; nothing when there is no newer release.
Result<std::optional<PendingUpdate>> check_for_update(const Updater& updater);

// Downloads the package, verifies its signature against the update's public
// key and only then installs it over the package that installed the running
// console, and has the installed console start once this process has ended.
Status download_and_install(const PendingUpdate& update);

}  // namespace orvik
