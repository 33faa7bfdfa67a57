#include "update/installer_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/temp_folder.h"

extern char** environ;

namespace orvik {

namespace {

ErrorText os_error(const std::string& what, int error) { return fail(what + ": " + std::strerror(error)); }

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return os_error("cannot write the update installer", n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return done();
}

}  // namespace

bool is_installer_package(std::string_view package) {
  return package.starts_with("#!") || package.starts_with("\x7f" "ELF");
}

Status launch_installer(std::string_view verified_package) {
  std::string path = (temp_folder() / "orvik-update-XXXXXX").string();
  // Close-on-exec, so no process started meanwhile keeps it open for writing
  // (which would make it impossible to run).
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return os_error("cannot create the update installer file", errno);
  Status written = ::fchmod(fd, S_IRWXU) == 0 ? write_all(fd, verified_package)
                                               : Status(os_error("cannot restrict the update installer file", errno));
  if (written && ::fsync(fd) != 0) written = os_error("cannot write the update installer", errno);
  if (::close(fd) != 0 && written) written = os_error("cannot write the update installer", errno);
  if (!written) {
    ::unlink(path.c_str());
    return written;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  for (int stream : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
  // nothing else of ours: connections opened without close-on-exec would live on in the installer
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ::unlink(path.c_str());
    return os_error("cannot start the update installer", rc);
  }
  return done();
}

}  // namespace orvik
