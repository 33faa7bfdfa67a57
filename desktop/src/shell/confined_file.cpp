#include "shell/confined_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik::shell {

namespace fs = std::filesystem;

std::optional<int> open_confined_file(const fs::path& folder, const fs::path& requested) {
  if (folder.empty() || !requested.is_absolute()) return std::nullopt;
  std::error_code ec;
  fs::path base = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  fs::path target = fs::canonical(requested, ec);
  if (ec || target.parent_path() != base) return std::nullopt;
  // The canonical path holds no links; O_NOFOLLOW keeps a link swapped in
  // since from being followed.
  int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

}  // namespace orvik::shell
