#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the owner goes.
#include <filesystem>
#include <string_view>

namespace orvik::test {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace orvik::test
