/*
 * Moves a file's old content to a backup name and later either puts it back or drops it. take()
 * creates the backup, then the caller ends it with restore() or discard(); both set settled_, and
 * the destructor restores only while that is unset. The FileOps and the stranded slot are borrowed
 * and must outlive the Backup.
 */
#include "commands/artifacts/backup_file.h"

#include <cerrno>

#include "commands/artifacts/save_names.h"
#include "core/error_text.h"

namespace orvik::artifacts {

namespace fs = std::filesystem;

namespace {

constexpr int kAttempts = 64;

// Errors that mean a link cannot be made here, or the file has too many already; take() then
// renames instead.
bool lacks_hard_links(int err) { return err == EPERM || err == EOPNOTSUPP || err == EMLINK; }

}  // namespace

Result<std::unique_ptr<Backup>> Backup::take(FileOps& ops, const fs::path& target, std::string_view file_name,
                                             std::optional<fs::path>* stranded) {
  fs::path folder = target.parent_path();
  if (folder.empty()) return error_text(ErrorCode::Io, "目标路径无父目录");
  std::size_t name_max = ops.name_max(folder);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fs::path candidate = folder / backup_file_name(file_name, unique_tag(), name_max);
    // Only ENOENT shows a free name. Another process may still take it first, which EEXIST below
    // catches.
    if (ops.link_info(candidate).err != ENOENT) continue;
    FsStatus moved = ops.hard_link(target, candidate);
    if (lacks_hard_links(moved.err)) moved = ops.rename_no_replace(target, candidate);
    if (moved.ok()) return std::unique_ptr<Backup>(new Backup(ops, target, std::move(candidate), stranded));
    if (moved.err == EEXIST || moved.err == EACCES) continue;
    return error_text(ErrorCode::Io, "旧文件移至备份失败: " + describe_errno(moved.err));
  }
  return error_text(ErrorCode::Io, "备份名创建重试耗尽（64 次碰撞）");
}

FsStatus Backup::restore() {
  settled_ = true;
  auto kept = ops_.link_info(path_);
  auto current = ops_.link_info(target_);
  // Renaming one name over another of the same file does nothing and leaves both, so the backup
  // name has to be removed instead.
  if (kept.ok() && current.ok() && kept.value.same_file(current.value)) {
    // The target still names the old file; only the second name goes.
    ops_.remove(path_);
    return {};
  }
  FsStatus back = ops_.rename(path_, target_);
  if (back.ok()) {
    ops_.flush_folder(target_.parent_path());
  } else if (stranded_ != nullptr) {
    *stranded_ = path_;
  }
  return back;
}

void Backup::discard() {
  settled_ = true;
  ops_.remove(path_);
}

Backup::~Backup() {
  if (settled_) return;
  try {
    restore();
  } catch (...) {
    if (stranded_ != nullptr) *stranded_ = path_;
  }
}

}  // namespace orvik::artifacts
