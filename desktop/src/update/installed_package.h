#pragma once
// What installed the running console: the Debian package whose file list in
// the dpkg database names its executable.
#include <filesystem>
#include <optional>
#include <string>

namespace orvik {

struct InstalledPackage {
  std::string name;
  // The root the package is installed in: "/" for the system, or a root of
  // its own (dpkg --root) that holds the program.
  std::filesystem::path root;
  std::filesystem::path program;
};

// The package `name` when it installed `program`: the nearest folder above
// the program whose dpkg database (var/lib/dpkg/info/<name>.list) lists the
// program's path under it. Nothing for a program no such package installed.
std::optional<InstalledPackage> installed_package(const std::filesystem::path& program, const std::string& name);

}  // namespace orvik
