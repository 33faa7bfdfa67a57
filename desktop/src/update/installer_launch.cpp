#include "update/installer_launch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/child_process.h"
#include "core/descriptor_io.h"
#include "core/env.h"
#include "core/temp_folder.h"

namespace orvik {

namespace {

ErrorText os_error(const std::string& what, int error) { return fail(what + ": " + std::strerror(error)); }

Status write_installer(int fd, std::string_view bytes) {
  if (int failed = write_all(fd, bytes); failed != 0) return os_error("cannot write the update installer", failed);
  return done();
}

}  // namespace

bool is_installer_package(std::string_view package) {
  return package.starts_with("#!") || package.starts_with(
                                          "\x7f"
                                          "ELF");
}

Status launch_installer(std::string_view verified_package) {
  std::string path = (temp_folder() / "orvik-update-XXXXXX").string();
  // Close-on-exec, so no process started meanwhile keeps it open for writing
  // (which would make it impossible to run).
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return os_error("cannot create the update installer file", errno);
  Status written = ::fchmod(fd, S_IRWXU) == 0 ? write_installer(fd, verified_package)
                                              : Status(os_error("cannot restrict the update installer file", errno));
  if (written && ::fsync(fd) != 0) written = os_error("cannot write the update installer", errno);
  if (::close(fd) != 0 && written) written = os_error("cannot write the update installer", errno);
  if (!written) {
    ::unlink(path.c_str());
    return written;
  }

  ChildProcess::Spec spec;
  spec.program = path;
  spec.environment = ChildEnvironment::current().entries();
  // Nothing else of ours: connections opened without close-on-exec would
  // live on in the installer.
  spec.descriptors = {{0}, {1}, {2}};
  spec.group = ChildProcess::Group::own_session;
  auto started = ChildProcess::start(spec);
  if (!started) {
    ::unlink(path.c_str());
    return fail("cannot start the update installer: " + started.error());
  }
  // It outlives this process, which exits next.
  started->release();
  return done();
}

}  // namespace orvik
