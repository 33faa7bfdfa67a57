#include "commands/artifacts/save_lock.h"

#include <cerrno>

#include "core/error_text.h"

namespace orvik::artifacts {

namespace fs = std::filesystem;

namespace {

constexpr int kAttempts = 500;
constexpr auto kAbandonedAge = std::chrono::seconds(31);

// True when the open file is still the one under `path`.
bool still_named(FileOps& ops, int fd, const fs::path& path) {
  auto mine = ops.info(fd);
  auto named = ops.link_info(path);
  return mine.ok() && named.ok() && mine.value.same_file(named.value);
}

// Looks at a lock file that someone else created. Removes it when it is
// abandoned: nobody holds it and it was 31 s old or older when this wait
// began (a lock that was fresh then is waited for, not aged out meanwhile).
// True when the next attempt should follow at once.
bool clear_if_abandoned(FileOps& ops, const fs::path& path, std::chrono::system_clock::time_point wait_began) {
  auto opened = ops.open_existing(path);
  if (!opened.ok()) return opened.err == ENOENT;  // gone: try again now
  bool cleared = false;
  // Holding the OS lock proves that no save is using this lock file.
  if (ops.lock(opened.value, false).ok()) {
    auto info = ops.info(opened.value);
    if (info.ok() && info.value.modified <= wait_began && wait_began - info.value.modified >= kAbandonedAge &&
        still_named(ops, opened.value, path)) {
      ops.remove(path);
      cleared = true;
    }
  }
  ops.close(opened.value);
  return cleared;
}

}  // namespace

Result<std::unique_ptr<SaveLock>> SaveLock::acquire(FileOps& ops, const fs::path& lock_path) {
  const auto wait_began = ops.now();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto created = ops.create_exclusive(lock_path);
    if (created.ok()) {
      std::unique_ptr<SaveLock> lock(new SaveLock(ops, lock_path, created.value));
      // Another save may hold it for a moment while it looks at its age.
      FsStatus locked = ops.lock(created.value, true);
      if (!locked.ok()) return error_text(ErrorCode::Io, "获取保存锁失败: " + describe_errno(locked.err));
      if (still_named(ops, created.value, lock_path)) return lock;
      continue;  // broken and replaced before we held it
    }
    if (created.err != EEXIST) return error_text(ErrorCode::Io, "获取保存锁失败: " + describe_errno(created.err));
    if (clear_if_abandoned(ops, lock_path, wait_began)) continue;
    ops.sleep(std::chrono::milliseconds(2 + attempt % 5));
  }
  return error_text(ErrorCode::Io, "保存锁等待超时（同目标并发保存未释放）");
}

SaveLock::~SaveLock() {
  if (still_named(ops_, fd_, path_)) ops_.remove(path_);
  ops_.close(fd_);
}

}  // namespace orvik::artifacts
