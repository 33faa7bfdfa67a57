#include "sidecar/trusted_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace orvik {

namespace {

namespace fs = std::filesystem;

enum class Kind { Folder, File };

Status check_entry(const fs::path& path, Kind kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(path.string() + ": " + std::strerror(errno));
  const char* noun = kind == Kind::Folder ? "folder " : "file ";
  if (kind == Kind::File && !S_ISREG(st.st_mode)) return fail(path.string() + " is not a regular file");
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return fail(noun + path.string() + " belongs to user " + std::to_string(st.st_uid));
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail(noun + path.string() + " is writable by group or others");
  return done();
}

// Each folder in which a name on the way to `path` is looked up, from the
// root down: what is found there is what its owner and writers put there.
// "." and ".." name no entry another user could have made.
Status check_lookups(const fs::path& path) {
  fs::path folder;
  for (const fs::path& part : path) {
    if (folder.empty()) {
      folder = part;
      continue;
    }
    if (!part.empty() && part != "." && part != "..") {
      if (Status checked = check_entry(folder, Kind::Folder); !checked) return checked;
    }
    folder /= part;
  }
  return done();
}

}  // namespace

Result<fs::path> trusted_program(const fs::path& candidate) {
  std::error_code failed;
  fs::path named = fs::absolute(candidate, failed);
  if (failed) return fail(failed.message());
  // A link's own folder is among those of the path as named, its target's
  // among those of the real path.
  Status checked = check_lookups(named);
  if (!checked) return std::move(checked).take_error();
  fs::path real = fs::canonical(named, failed);
  if (failed) return fail(failed.message());
  checked = check_lookups(real);
  if (checked) checked = check_entry(real, Kind::File);
  if (!checked) return std::move(checked).take_error();
  return real;
}

}  // namespace orvik
