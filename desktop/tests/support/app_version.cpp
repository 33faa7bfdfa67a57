/*
 * Works out version strings next to the running build's, parsing that version afresh on each call
 * and throwing std::logic_error when it has no answer.
 */
#include "support/app_version.h"

#include <stdexcept>

#include "update/semver.h"

namespace orvik::test {
namespace {

SemVer running() {
  auto version = SemVer::parse(kAppVersion);
  if (!version) throw std::logic_error("the built version is no semantic version: " + kAppVersion);
  return *version;
}

std::string text(std::uint64_t major, std::uint64_t minor, std::uint64_t patch) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace

std::string release_after(VersionStep step) {
  SemVer v = running();
  switch (step) {
    case VersionStep::patch: return text(v.major, v.minor, v.patch + 1);
    case VersionStep::minor: return text(v.major, v.minor + 1, 0);
  }
  throw std::logic_error("unknown version step");
}

std::string release_before() {
  SemVer v = running();
  // The first part above 0 is lowered and those after it become 0, so 0.6.38 gives 0.6.37, 0.7.0
  // gives 0.6.0, and 1.0.0 gives 0.0.0.
  if (v.patch > 0) return text(v.major, v.minor, v.patch - 1);
  if (v.minor > 0) return text(v.major, v.minor - 1, 0);
  if (v.major > 0) return text(v.major - 1, 0, 0);
  throw std::logic_error("no release comes before " + kAppVersion);
}

}  // namespace orvik::test
