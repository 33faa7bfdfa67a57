/*
 * Picks folders for temporary and run-time files and appends lines to files in them. ScratchFolder
 * owns a fresh folder and removes it in its destructor. private_run_folder tries one place and
 * then the cache folder, taking the first that claim_private_folder accepts. The two append
 * functions differ in how far they trust the folder the file is in.
 */
#include "core/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/env.h"
#include "core/private_files.h"

namespace orvik {

namespace {

// The newline joins the text before the one write, so under O_APPEND no other writer's line lands
// between them.
void write_line(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
}

}  // namespace

std::filesystem::path temp_folder() {
  // A relative one would name another folder for each working folder.
  const char* dir = std::getenv("TMPDIR");
  // An unset, empty or relative value falls through to /tmp.
  if (dir != nullptr && *dir == '/') return dir;
  return "/tmp";
}

Result<ScratchFolder> ScratchFolder::create(std::string_view prefix) { return create(prefix, temp_folder()); }

Result<ScratchFolder> ScratchFolder::create(std::string_view prefix, const std::filesystem::path& parent) {
  std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the folder's real name.
  if (::mkdtemp(pattern.data()) == nullptr) return fail(std::error_code(errno, std::system_category()).message());
  return ScratchFolder(std::move(pattern));
}

ScratchFolder::~ScratchFolder() {
  // A moved-from handle has an empty path and owns nothing.
  if (path_.empty()) return;
  std::error_code ignored;
  // The overload with an error code, since a destructor must not throw.
  std::filesystem::remove_all(path_, ignored);
}

bool is_private_folder(const std::filesystem::path& folder) {
  struct stat st {};
  // lstat describes a link itself, so a link to a folder fails S_ISDIR. Reading by others is
  // allowed: 0755 passes, 0775 does not.
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::filesystem::path> private_run_folder(std::string_view identifier) {
  std::filesystem::path usual;
  if (auto runtime = env_text("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    usual = std::filesystem::path(*runtime) / identifier;
  } else {
    // The uid keeps users apart in a shared folder: for uid 1000 the name ends in "-1000".
    usual = temp_folder() / (std::string(identifier) + "-" + std::to_string(::geteuid()));
  }
  if (claim_private_folder(usual)) return usual;
  if (auto cache = xdg_base("XDG_CACHE_HOME", ".cache"); cache && claim_private_folder(*cache / identifier))
    return *cache / identifier;
  return std::nullopt;
}

void append_text_line(const std::filesystem::path& file, std::string_view text) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat st {};
  // Checked on the open descriptor, so a file swapped in at the name afterwards makes no
  // difference.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) write_line(fd, text);
  ::close(fd);
}

void append_own_line(const std::filesystem::path& file, std::string_view text) {
  // O_NONBLOCK: a FIFO planted at the name must not hang the writer.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  // A symbolic link at the name ends here too, as O_NOFOLLOW makes the open fail.
  if (fd < 0) return;
  struct stat st {};
  // One name only: a second one another user linked to our file is no file of theirs to write.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1)
    write_line(fd, text);
  ::close(fd);
}

}  // namespace orvik
