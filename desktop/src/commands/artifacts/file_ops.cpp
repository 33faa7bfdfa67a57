/*
 * Carries out the FileOps calls with Linux system calls and reports each failure as an errno
 * value. Plain calls go through status_of, and opening goes through open_fd. A descriptor from
 * create_exclusive or open_existing belongs to the caller, who must close it, while read_file and
 * flush_folder close the ones they open. The class holds no state of its own, so one shared
 * instance serves all callers.
 */
#include "commands/artifacts/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "core/descriptor_io.h"

namespace orvik::artifacts {

namespace fs = std::filesystem;

std::string describe_errno(int err) {
  char buffer[256];
  // GNU strerror_r returns the text, which may not live in `buffer`.
  const char* text = ::strerror_r(err, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

namespace {

// Reads errno, so the system call must be the argument itself with nothing run in between.
FsStatus status_of(int rc) { return FsStatus{rc == 0 ? 0 : errno}; }

// Pipes, sockets and devices match no branch and keep FileType::Other.
FileInfo info_from(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.type = FileType::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    info.type = FileType::Directory;
  } else if (S_ISLNK(st.st_mode)) {
    info.type = FileType::Symlink;
  }
  info.device = st.st_dev;
  // Drops the file type and the set-id and sticky bits: 0100644 becomes 0644.
  info.permissions = st.st_mode & 0777;
  info.inode = st.st_ino;
  info.modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return info;
}

// O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
FsResult<int> open_fd(const fs::path& path, int flags, mode_t mode) {
  int fd = retry_interrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
  if (fd >= 0) return {fd, 0};
  return {-1, errno};
}

}  // namespace

// O_EXCL makes the check and the creation one step, so two savers cannot both get the same name.
// The mode 0666 is narrowed by the process's umask.
FsResult<int> SystemFileOps::create_exclusive(const fs::path& path) {
  return open_fd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
}

// O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
FsResult<int> SystemFileOps::open_existing(const fs::path& path) { return open_fd(path, O_RDONLY | O_NOFOLLOW, 0); }

// The lock belongs to the open file, so it goes away once the descriptor and any duplicates are
// closed. It holds off only those who also call flock.
FsStatus SystemFileOps::lock(int fd, bool wait) {
  if (retry_interrupted([&] { return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)); }) == 0) return {};
  return {errno};
}

FsStatus SystemFileOps::write_all(int fd, std::string_view bytes) { return {orvik::write_all(fd, bytes)}; }

FsStatus SystemFileOps::set_permissions(int fd, mode_t permissions) { return status_of(::fchmod(fd, permissions)); }

FsStatus SystemFileOps::flush(int fd) { return status_of(::fsync(fd)); }

FsStatus SystemFileOps::close(int fd) {
  // Linux releases the descriptor even when close reports EINTR.
  return FsStatus{::close(fd) == 0 || errno == EINTR ? 0 : errno};
}

FsResult<FileInfo> SystemFileOps::info(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {{}, errno};
  return {info_from(st), 0};
}

FsResult<FileInfo> SystemFileOps::link_info(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {{}, errno};
  return {info_from(st), 0};
}

FsResult<fs::path> SystemFileOps::real_path(const fs::path& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence the free deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return {{}, errno};
  return {fs::path(resolved.get()), 0};
}

FsStatus SystemFileOps::rename(const fs::path& from, const fs::path& to) {
  return status_of(::rename(from.c_str(), to.c_str()));
}

FsStatus SystemFileOps::rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // Only these two errors mean the no-replace flag is unsupported; others, EEXIST among them, are
  // the real answer and go to the caller.
  if (errno != EINVAL && errno != ENOSYS) return {errno};
  // The file system cannot refuse atomically; a link also refuses a taken name.
  if (::link(from.c_str(), to.c_str()) != 0) return {errno};
  // The file has both names for a moment. If the old one cannot be removed, the new one is taken
  // back, and errno is saved first because that second unlink may overwrite it.
  if (::unlink(from.c_str()) != 0) {
    int err = errno;
    ::unlink(to.c_str());
    return {err};
  }
  return {};
}

FsStatus SystemFileOps::hard_link(const fs::path& from, const fs::path& to) {
  return status_of(::link(from.c_str(), to.c_str()));
}

// Follows symbolic links, unlike open_existing. With a limit of 100000 a large file is asked for
// 65536 bytes, then 34464; a shorter file ends early and still counts as success.
FsStatus SystemFileOps::read_file(const fs::path& path, std::size_t limit,
                                  const std::function<void(std::string_view)>& piece) {
  auto opened = open_fd(path, O_RDONLY, 0);
  if (!opened.ok()) return {opened.err};
  // Closes the descriptor on every way out, including an exception thrown by `piece`.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{opened.value};
  char buffer[1 << 16];
  for (std::size_t done = 0; done < limit;) {
    ssize_t n = read_some(opened.value, buffer, std::min(sizeof buffer, limit - done));
    if (n < 0) return {errno};
    if (n == 0) break;
    piece(std::string_view(buffer, static_cast<std::size_t>(n)));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

FsStatus SystemFileOps::remove(const fs::path& path) { return status_of(::unlink(path.c_str())); }

FsStatus SystemFileOps::flush_folder(const fs::path& folder) {
  auto opened = open_fd(folder, O_RDONLY | O_DIRECTORY, 0);
  if (!opened.ok()) return {opened.err};
  // The status is taken before the close, which could otherwise change errno.
  FsStatus synced = status_of(::fsync(opened.value));
  ::close(opened.value);
  return synced;
}

std::size_t SystemFileOps::name_max(const fs::path& folder) {
  long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both on failure and for "no limit"; either way NAME_MAX is used.
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

void SystemFileOps::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::chrono::system_clock::time_point SystemFileOps::now() { return std::chrono::system_clock::now(); }

SystemFileOps& system_file_ops() {
  // Created on first use and shared from then on; callers get a reference and must not delete it.
  static SystemFileOps ops;
  return ops;
}

}  // namespace orvik::artifacts
