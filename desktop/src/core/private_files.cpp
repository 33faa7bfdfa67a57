/*
 * Reads whole files and replaces them through a temporary file, using POSIX calls directly so that
 * modes, flushing and interrupted calls stay under control. Failed reads come back as nothing,
 * while failed replacements carry the system's error text.
 */
#include "core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/utf8.h"

namespace orvik {

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

// 0 when every byte was written, else the error number.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // One write may take only part of the text, so the loop goes on with the rest; an interrupted
    // call is repeated.
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Best effort: the rename has already happened by then, so a failure here is not reported.
void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

bool create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    // EEXIST also covers a plain file at that name, hence the directory check at the end. Folders
    // that already exist keep their mode.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec);
}

Status replace_file_contents(const std::filesystem::path& path, std::string_view text) {
  // A target the user made unwritable stays as it is. (Non-blocking, so a
  // FIFO in its place is refused rather than waited on.)
  int existing = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (existing >= 0) {
    ::close(existing);
  } else if (errno != ENOENT) {
    return fail(os_error_text(errno));
  }

  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  // The temporary file sits beside the target because rename cannot cross file systems; "a.json"
  // gives "./.a.json.tmp-XXXXXX", whose X's mkostemp fills in.
  std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // 0600
  if (fd < 0) return fail(os_error_text(errno));
  int error = write_all(fd, text);
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // The descriptor is closed even after a failure, but the first error is the one kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return fail(os_error_text(error));
  }
  sync_folder(folder);
  return done();
}

}  // namespace orvik
