#pragma once
// The files runs produced, by upload id. Only files a run's worker wrote
// into the agent's private folder get here; downloads look nothing else up.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvik::agent {

struct Artifact {
  std::string upload_id;  // "up-{run}-{step}"
  std::string name;       // the download's file name
  std::string run_id;
  std::filesystem::path path;
  std::uintmax_t size = 0;
  std::string sha256;
  std::int64_t created_at = 0;  // seconds since the epoch
};

class ArtifactStore {
 public:
  // Beyond this many the oldest is dropped and its file removed.
  static constexpr std::size_t kLimit = 1000;

  void add(Artifact artifact);
  std::vector<Artifact> list() const;  // newest first
  std::optional<Artifact> find(std::string_view upload_id) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Artifact> items_;
};

nlohmann::ordered_json artifact_json(const Artifact& artifact);

// The file's bytes when it is still the regular file that was recorded
// (same size and digest); nothing otherwise.
std::optional<std::string> read_recorded(const Artifact& artifact, std::string& problem);

}  // namespace orvik::agent
