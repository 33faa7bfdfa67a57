#include "core/trusted_path.h"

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

enum class Follow { Links, NoLinks };

Result<struct stat> status_of(const fs::path& path, Follow follow) {
  struct stat st {};
  int failed = follow == Follow::Links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (failed != 0) return fail(path.string() + ": " + std::strerror(errno));
  return st;
}

bool trusted_owner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

std::string another_user(uid_t owner) { return "属于另一个用户（uid " + std::to_string(owner) + "）"; }

enum class Kind { program, folder };

Status check_end(const fs::path& path, Kind kind) {
  auto st = status_of(path, Follow::Links);
  if (!st) return std::move(st).take_error();
  const std::string what = kind == Kind::program ? "文件 " : "文件夹 ";
  if (kind == Kind::program && !S_ISREG(st->st_mode)) return fail(what + path.string() + " 不是普通文件");
  if (kind == Kind::folder && !S_ISDIR(st->st_mode)) return fail(path.string() + " 不是文件夹");
  if (!trusted_owner(st->st_uid)) return fail(what + path.string() + " " + another_user(st->st_uid));
  if ((st->st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail(what + path.string() + " 可被同组或其他用户写入");
  return done();
}

// Whether what `name` finds in `folder` is what this user or root put
// there. Others who may write to a folder may replace any entry of it,
// unless the folder is sticky: there only an entry's owner (and the
// folder's) may rename or remove it.
Status check_lookup(const fs::path& folder, const fs::path& name) {
  auto st = status_of(folder, Follow::Links);
  if (!st) return std::move(st).take_error();
  if (!trusted_owner(st->st_uid)) return fail("文件夹 " + folder.string() + " " + another_user(st->st_uid));
  if ((st->st_mode & (S_IWGRP | S_IWOTH)) == 0) return done();
  const std::string shared = "文件夹 " + folder.string() + " 可被同组或其他用户写入";
  if ((st->st_mode & S_ISVTX) == 0) return fail(shared);
  // the entry itself, a link included: its owner may replace it
  auto entry = status_of(folder / name, Follow::NoLinks);
  if (!entry) return std::move(entry).take_error();
  if (!trusted_owner(entry->st_uid))
    return fail(shared + "，其中的 " + name.string() + " " + another_user(entry->st_uid));
  return done();
}

// Each folder in which a name on the way to `path` is looked up, from the
// root down. "." and ".." name no entry another user could have made.
Status check_lookups(const fs::path& path) {
  fs::path folder;
  for (const fs::path& part : path) {
    if (folder.empty()) {
      folder = part;
      continue;
    }
    if (!part.empty() && part != "." && part != "..") {
      if (Status checked = check_lookup(folder, part); !checked) return checked;
    }
    folder /= part;
  }
  return done();
}

Result<fs::path> trusted_path(const fs::path& candidate, Kind kind) {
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
  if (checked) checked = check_end(real, kind);
  if (!checked) return std::move(checked).take_error();
  return real;
}

}  // namespace

Result<fs::path> trusted_program(const fs::path& candidate) { return trusted_path(candidate, Kind::program); }

Result<fs::path> trusted_folder(const fs::path& candidate) { return trusted_path(candidate, Kind::folder); }

}  // namespace orvik
