/*
 * Builds scratch folders for tests, turning a failed Result into an exception so that a TempDir
 * that exists always has its folder.
 */
#include "support/temp_dir.h"

#include <stdexcept>

namespace orvik::test {

namespace {

// Used in the initializer lists, where folder_ must be built from a value and an error can only
// leave by throwing.
ScratchFolder made(Result<ScratchFolder> folder) {
  if (!folder) throw std::runtime_error("cannot make a temporary folder: " + folder.error());
  return std::move(folder).value();
}

Result<ScratchFolder> in_parent(std::string_view prefix, const std::filesystem::path& parent) {
  std::filesystem::create_directories(parent);
  return ScratchFolder::create(prefix, parent);
}

}  // namespace

TempDir::TempDir(std::string_view prefix) : folder_(made(ScratchFolder::create(prefix))) {}

TempDir::TempDir(std::string_view prefix, const std::filesystem::path& parent)
    : folder_(made(in_parent(prefix, parent))) {}

std::filesystem::path open_folder(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  // Permissions are set explicitly because the process umask may strip bits at creation. Only the
  // last folder is changed, not parents made on the way.
  std::filesystem::permissions(path, std::filesystem::perms::all);
  return path;
}

std::filesystem::path sticky_folder(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  std::filesystem::permissions(path, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  return path;
}

}  // namespace orvik::test
