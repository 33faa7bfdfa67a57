/*
 * Walks up from the program's folder, taking each folder in turn as a possible install root, until
 * one has a package file list that names the program.
 */
#include "update/installed_package.h"

#include <fstream>
#include <string>
#include <system_error>

namespace orvik {

namespace fs = std::filesystem;

namespace {

bool lists(const fs::path& file_list, const std::string& path) {
  std::ifstream in(file_list);
  std::string line;
  while (std::getline(in, line))
    if (line == path) return true;
  return false;
}

}  // namespace

std::optional<InstalledPackage> installed_package(const fs::path& program, const std::string& name) {
  if (!program.is_absolute() || name.empty()) return std::nullopt;
  fs::path root = program.parent_path();
  for (;;) {
    fs::path file_list = root / "var/lib/dpkg/info" / (name + ".list");
    std::error_code unknown;
    // For /srv/r/usr/bin/app under root /srv/r the line sought is "/usr/bin/app". A file system
    // error counts as no list here.
    if (fs::is_regular_file(file_list, unknown) && lists(file_list, "/" + program.lexically_relative(root).string()))
      return InstalledPackage{name, root, program};
    // The top folder is its own parent, so without this the loop would never end.
    if (root == root.root_path()) return std::nullopt;
    root = root.parent_path();
  }
}

}  // namespace orvik
