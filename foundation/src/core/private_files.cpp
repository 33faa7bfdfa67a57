#include "core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <variant>

#include "core/descriptor_io.h"
#include "core/utf8.h"

namespace orvik {

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Where the name's own chain of symbolic links ends: each link's target,
// read from the link's folder when relative, until a name that is no link
// or does not exist (a dangling link's file, to be created). The folders on
// the way are not resolved. The error is the operating system's number.
std::variant<std::filesystem::path, int> end_of_links(std::filesystem::path path) {
  // As many links as the system follows in one lookup.
  constexpr int kMostLinks = 40;
  for (int followed = 0; followed <= kMostLinks; ++followed) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return errno;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return ec.value();
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return ELOOP;
}

}  // namespace

std::optional<int> open_regular_file(const std::filesystem::path& path, Links links) {
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::size_t cap) {
  auto fd = open_regular_file(path);
  if (!fd) return std::nullopt;
  // One byte past the cap tells a file that is too large (also one still growing).
  auto text = read_to_end(*fd, cap + 1);
  ::close(*fd);
  if (!text || text->size() > cap) return std::nullopt;
  return text;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path, std::size_t cap) {
  auto text = read_whole_file(path, cap);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> read_utf8_tail(const std::filesystem::path& path, std::size_t cap) {
  auto fd = open_regular_file(path);
  if (!fd) return std::nullopt;
  struct stat st {};
  std::optional<std::string> text;
  if (::fstat(*fd, &st) == 0) {
    // From one byte before the stretch, so a line that starts right at it is kept.
    bool cut = st.st_size > static_cast<off_t>(cap);
    off_t start = cut ? st.st_size - static_cast<off_t>(cap) - 1 : 0;
    if (::lseek(*fd, start, SEEK_SET) == start) text = read_to_end(*fd, cut ? cap + 1 : cap);
    if (text && cut) {
      std::size_t first_break = text->find('\n');
      text->erase(0, first_break == std::string::npos ? text->size() : first_break + 1);
    }
  }
  ::close(*fd);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

bool create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec);
}

bool claim_private_folder(const std::filesystem::path& folder) {
  if (!create_private_folders(folder)) return false;
  // Checked and narrowed through one descriptor: the folder checked is the one changed.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
             ((st.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
  ::close(fd);
  return own;
}

Status replace_file_contents(const std::filesystem::path& name, std::string_view text) {
  // A name that is a link stays one: the file it leads to is replaced, in
  // that file's folder.
  auto resolved = end_of_links(name);
  if (auto* error = std::get_if<int>(&resolved)) return fail(os_error_text(*error));
  const std::filesystem::path& path = std::get<std::filesystem::path>(resolved);

  // A target the user made unwritable stays as it is. (Non-blocking, so a
  // FIFO in its place is refused rather than waited on.)
  int existing = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (existing >= 0) {
    ::close(existing);
  } else if (errno != ENOENT) {
    return fail(os_error_text(errno));
  }

  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // 0600
  if (fd < 0) return fail(os_error_text(errno));
  int error = write_all(fd, text);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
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
