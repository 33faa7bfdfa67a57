#pragma once
// The agent's own folder in the temporary folder, readable by its user
// only: "yaskel-server-{pid}-XXXXXX". Removed when the agent ends; folders
// of agents that were killed (the console ends the whole process group) are
// removed by the next agent that starts.
#include <filesystem>
#include <optional>
#include <string>

namespace orvik::agent {

class PrivateFolder {
 public:
  // Nothing when it cannot be made; `error` then says why.
  static std::optional<PrivateFolder> create(std::string& error);
  ~PrivateFolder();
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Removes "yaskel-server-{pid}-*" folders of this user in `parent` whose
// process no longer exists.
void sweep_stale_folders(const std::filesystem::path& parent);

}  // namespace orvik::agent
