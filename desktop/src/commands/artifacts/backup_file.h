#pragma once
// The former target file, kept under a backup name while a save replaces it.
// Whenever possible the backup is a second name of the same file, so the
// target never stops naming the old bytes until the new ones are renamed
// over it. Restoring is one rename over the target, never remove-then-rename.
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "commands/artifacts/file_ops.h"
#include "core/result.h"

namespace orvik::artifacts {

class Backup {
 public:
  // backup_existing_file: the target must exist. `stranded` is set to the
  // backup's path whenever a restore fails.
  static Result<std::unique_ptr<Backup>> take(FileOps& ops, const std::filesystem::path& target,
                                              std::string_view file_name,
                                              std::optional<std::filesystem::path>* stranded);

  // An unexpected way out: puts the former file back.
  ~Backup();
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;

  // Puts the former file back under the target name. On failure it stays
  // under path().
  FsStatus restore();
  // After a verified save: the backup name goes away.
  void discard();

  const std::filesystem::path& path() const { return path_; }

 private:
  Backup(FileOps& ops, std::filesystem::path target, std::filesystem::path path,
         std::optional<std::filesystem::path>* stranded)
      : ops_(ops), target_(std::move(target)), path_(std::move(path)), stranded_(stranded) {}

  FileOps& ops_;
  std::filesystem::path target_;
  std::filesystem::path path_;
  std::optional<std::filesystem::path>* stranded_;
  bool settled_ = false;
};

}  // namespace orvik::artifacts
