#pragma once
// The console's version as the build wrote it (from VERSION, its one place),
// and releases around it, for tests that compare against the running one.
#include <string>

#include "build_settings.h"

namespace orvik::test {

inline const std::string kAppVersion = ORVIK_APP_VERSION;

enum class VersionStep { patch, minor };

// The release one step above the running version (its pre-release and build
// parts dropped): 0.6.38 gives 0.6.39 or 0.7.0.
std::string release_after(VersionStep step);

// A release below the running version: its previous patch, else the previous
// minor or major release.
std::string release_before();

}  // namespace orvik::test
