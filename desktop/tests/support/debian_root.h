#pragma once
// Debian packages for tests: a root of a test's own with an empty dpkg
// database (dpkg --root) to install into and remove from, and packages made
// from a folder with dpkg-deb.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orvik::test {

class DebianRoot {
 public:
  // Under `parent` (a fresh folder of its own); the temporary folder when empty.
  explicit DebianRoot(const std::filesystem::path& parent = {});

  const std::filesystem::path& path() const { return folder_.path(); }
  // The database's status entries of `packages`, copied from the system's
  // own, so that packages depending on them install here as they do there.
  void know_installed(const std::vector<std::string>& packages) const;
  ProgramRun install(const std::filesystem::path& deb) const;
  ProgramRun remove(const std::string& name) const;
  // The installed version of `name`; nothing when it is not installed.
  std::optional<std::string> version_of(const std::string& name) const;
  // Every file and folder under the root but dpkg's own database and log.
  std::vector<std::filesystem::path> installed_paths() const;

 private:
  ProgramRun dpkg(const std::vector<std::string>& action) const;
  TempDir folder_;
};

// A package made of `files` (path under the root → content; a path under
// usr/lib or usr/bin, or a maintainer script under DEBIAN, is made
// executable) with this control file text
// (Package, Version, Architecture, Maintainer, Description, ...).
std::filesystem::path make_package(const std::filesystem::path& folder, std::string_view control,
                                   const std::map<std::string, std::string>& files);

}  // namespace orvik::test
