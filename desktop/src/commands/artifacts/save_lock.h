#pragma once
// The lock file that admits one save of a target at a time, across threads
// and processes. Its holder keeps an exclusive OS lock on it for the whole
// save; a lock file counts as abandoned only when nobody holds that lock and
// it is 31 seconds old or older.
#include <filesystem>
#include <memory>

#include "commands/artifacts/file_ops.h"
#include "core/result.h"

namespace orvik::artifacts {

class SaveLock {
 public:
  // Releases the lock, removing the lock file only while it is still ours.
  ~SaveLock();
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

  // At most 500 attempts; about 2 seconds of sleeping when a live lock stays.
  static Result<std::unique_ptr<SaveLock>> acquire(FileOps& ops, const std::filesystem::path& lock_path);

 private:
  SaveLock(FileOps& ops, std::filesystem::path path, int fd) : ops_(ops), path_(std::move(path)), fd_(fd) {}

  FileOps& ops_;
  std::filesystem::path path_;
  int fd_;
};

}  // namespace orvik::artifacts
