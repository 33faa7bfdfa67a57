#include "shell/confined_file.h"

#include "core/private_files.h"

namespace orvik::shell {

namespace fs = std::filesystem;

std::optional<int> open_confined_file(const fs::path& folder, const fs::path& requested) {
  if (folder.empty() || !requested.is_absolute()) return std::nullopt;
  std::error_code ec;
  fs::path base = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  fs::path target = fs::canonical(requested, ec);
  if (ec || target.parent_path() != base) return std::nullopt;
  // The canonical path holds no links; refusing one keeps a link swapped in
  // since from being followed. Opened without waiting: a FIFO is refused at
  // once rather than holding the window thread.
  return open_regular_file(target, Links::Refuse);
}

}  // namespace orvik::shell
