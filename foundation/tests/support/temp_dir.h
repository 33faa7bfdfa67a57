#pragma once
// A fresh folder (0700) under the system's temporary folder or under
// `parent`, removed with its contents when the owner goes.
#include <filesystem>
#include <string_view>

#include "core/temp_folder.h"

namespace orvik::test {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix);
  // `parent` is made when missing.
  TempDir(std::string_view prefix, const std::filesystem::path& parent);
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  ScratchFolder folder_;
};

// A folder anyone may write to, without the sticky bit or, as /tmp, with it.
std::filesystem::path open_folder(const std::filesystem::path& path);
std::filesystem::path sticky_folder(const std::filesystem::path& path);

}  // namespace orvik::test
