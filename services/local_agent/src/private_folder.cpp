/*
 * Creates a scratch folder whose name carries this process's pid, after removing those whose pid
 * no longer runs.
 */
#include "local_agent/private_folder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace orvik::agent {

namespace {

constexpr std::string_view kPrefix = "yaskel-server-";

}  // namespace

void sweep_stale_folders(const std::filesystem::path& parent) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    std::string rest = name.substr(kPrefix.size());
    auto dash = rest.find('-');
    if (dash == std::string::npos || dash == 0) continue;
    char* end = nullptr;
    long pid = std::strtol(rest.c_str(), &end, 10);
    // The number must end exactly at the dash: "yaskel-server-12x-ab" is left alone.
    if (end != rest.c_str() + dash || pid <= 0) continue;
    struct stat info {};
    // lstat does not follow links, so a symlink with a fitting name is not taken for a folder.
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
    // Signal 0 only probes. EPERM means the process exists under another user, so only ESRCH
    // allows the removal.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::filesystem::remove_all(entry.path(), error);
  }
}

Result<ScratchFolder> make_private_folder() {
  std::filesystem::path parent = temp_folder();
  sweep_stale_folders(parent);
  auto made = ScratchFolder::create(std::string(kPrefix) + std::to_string(::getpid()), parent);
  if (!made) return fail("cannot make a private folder in " + parent.string() + ": " + made.error());
  return made;
}

}  // namespace orvik::agent
