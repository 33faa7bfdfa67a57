/*
 * Keeps a capped, mutex-guarded list of recorded files, and reads one back only if it still
 * matches its record. Lookups hand out copies, so a caller's Artifact outlives its removal from
 * the list, though the file itself may be gone by then.
 */
#include "local_agent/artifact_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/descriptor_io.h"
#include "core/sha256.h"

namespace orvik::agent {

void ArtifactStore::add(Artifact artifact) {
  // Carried out of the locked block so that the file is deleted without holding up other callers.
  std::optional<Artifact> dropped;
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(artifact));
    if (items_.size() > kLimit) {
      dropped = std::move(items_.front());
      items_.pop_front();
    }
  }
  if (dropped) {
    std::error_code ignored;
    // With an error_code, a failed removal does not throw.
    std::filesystem::remove(dropped->path, ignored);
  }
}

std::vector<Artifact> ArtifactStore::list() const {
  std::lock_guard lock(mutex_);
  return {items_.rbegin(), items_.rend()};
}

std::optional<Artifact> ArtifactStore::find(std::string_view upload_id) const {
  std::lock_guard lock(mutex_);
  for (const Artifact& artifact : items_) {
    if (artifact.upload_id == upload_id) return artifact;
  }
  return std::nullopt;
}

std::size_t ArtifactStore::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

nlohmann::ordered_json artifact_json(const Artifact& artifact) {
  return {{"upload_id", artifact.upload_id}, {"name", artifact.name},     {"size", artifact.size},
          {"sha256", artifact.sha256},       {"run_id", artifact.run_id}, {"created_at", artifact.created_at}};
}

std::optional<std::string> read_recorded(const Artifact& artifact, std::string& problem) {
  // O_NOFOLLOW makes the open fail if the path now ends in a symbolic link.
  int fd = ::open(artifact.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    problem = "the file is gone";
    return std::nullopt;
  }
  struct stat info {};
  std::string bytes;
  bool regular =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) == artifact.size;
  if (regular) {
    // A read without a value becomes "", which the size check below refuses unless the recorded
    // size is 0.
    bytes = read_to_end(fd, artifact.size).value_or("");
    regular = bytes.size() == artifact.size;
  }
  ::close(fd);
  // The digest catches a change that kept the length.
  if (!regular || sha256_hex(bytes) != artifact.sha256) {
    problem = "the file changed since it was recorded";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace orvik::agent
