#include "durable/state_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/descriptor_io.h"
#include "core/random_hex.h"
#include "core/private_files.h"
#include "core/trusted_path.h"

namespace orvik::interview {

namespace {

constexpr std::string_view kTempMark = ".tmp-";

// ".{name}.tmp-{random}": hidden, and never the name of a kept file.
bool is_leftover(std::string_view name) { return name.starts_with('.') && name.find(kTempMark) != name.npos; }

std::string os_error(int error) { return std::strerror(error); }

// `folder` made when missing, each new part 0700, and taken only when no
// one but this user and root could have put it where it is (the rule the
// console applies to the local agent's place); then opened at its real
// path and kept only when this user owns it and no one else may write to
// it, made 0700 when others could look in. The descriptor, or why not.
Result<int> open_private_folder(const std::filesystem::path& folder) {
  create_private_folders(folder);  // what stands in the way is said below
  Result<std::filesystem::path> real = trusted_folder(folder);
  if (!real) return std::move(real).take_error();
  int fd = ::open(real->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail("文件夹 " + folder.string() + " 无法打开：" + os_error(errno));
  // The folder opened, checked again: it is the one used from now on.
  struct stat st {};
  std::string refused;
  if (::fstat(fd, &st) != 0) {
    refused = "文件夹 " + folder.string() + " 无法读取：" + os_error(errno);
  } else if (st.st_uid != ::geteuid()) {
    refused = "文件夹 " + folder.string() + " 属于另一个用户（uid " + std::to_string(st.st_uid) + "）";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refused = "文件夹 " + folder.string() + " 可被同组或其他用户写入";
  } else if ((st.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0) {
    refused = "文件夹 " + folder.string() + " 无法设为仅本人可读：" + os_error(errno);
  }
  if (refused.empty()) return fd;
  ::close(fd);
  return fail(refused);
}

}  // namespace

Result<std::shared_ptr<StateFolder>> StateFolder::open(const std::filesystem::path& folder) {
  std::error_code failed;
  std::filesystem::path absolute = std::filesystem::absolute(folder, failed);
  if (failed) return fail(failed.message());
  Result<int> fd = open_private_folder(absolute.lexically_normal());
  if (!fd) return std::move(fd).take_error();
  // One service to a folder: a second would take the first's files for
  // leftovers and forget what it keeps.
  if (::flock(*fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(*fd);
    if (why == EWOULDBLOCK) return fail("another orvik-interview-service keeps what it keeps there");
    return fail(os_error(why));
  }
  return std::shared_ptr<StateFolder>(new StateFolder(absolute.lexically_normal(), *fd));
}

StateFolder::~StateFolder() { ::close(fd_); }

std::vector<std::string> StateFolder::names() const {
  std::vector<std::string> out;
  int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return out;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return out;
  }
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (is_leftover(name)) {
      ::unlinkat(fd_, entry->d_name, 0);
      continue;
    }
    out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

Result<std::string> StateFolder::read(std::string_view name, std::size_t cap) const {
  const std::string file(name);
  int fd = ::openat(fd_, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno == ELOOP ? "a symbolic link" : os_error(errno));
  struct stat st {};
  std::string refused;
  if (::fstat(fd, &st) != 0) {
    refused = os_error(errno);
  } else if (!S_ISREG(st.st_mode)) {
    refused = "not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    refused = "another user's file";
  } else if (static_cast<std::size_t>(st.st_size) > cap) {
    refused = "larger than " + std::to_string(cap) + " bytes";
  }
  std::optional<std::string> text;
  if (refused.empty()) text = read_to_end(fd, cap + 1);
  ::close(fd);
  if (!refused.empty()) return fail(refused);
  if (!text || text->size() > cap) return fail("unreadable");
  return std::move(*text);
}

Status StateFolder::write(std::string_view name, std::string_view text) const {
  const std::string target(name);
  const std::string temp = "." + target + std::string(kTempMark) + random_hex(8);
  int fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error(errno));
  int error = write_all(fd, text);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::renameat(fd_, temp.c_str(), fd_, target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(fd_, temp.c_str(), 0);
    return fail(os_error(error));
  }
  if (::fsync(fd_) != 0) return fail(os_error(errno));
  return done();
}

Status StateFolder::remove(std::string_view name) const {
  const std::string target(name);
  if (::unlinkat(fd_, target.c_str(), 0) != 0 && errno != ENOENT) return fail(os_error(errno));
  if (::fsync(fd_) != 0) return fail(os_error(errno));
  return done();
}

}  // namespace orvik::interview
