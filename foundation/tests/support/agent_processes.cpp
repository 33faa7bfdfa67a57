/*
 * Reads process facts out of /proc. One parser turns a process's stat line into its state, parent
 * and group; the listing runs that parser over the numeric directories, and the group and children
 * queries filter the listing. Nothing is cached: each call reads /proc again, one process after
 * another, so a listing is not a single instant.
 */
#include "support/agent_processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "core/descriptor_io.h"

namespace orvik::test {

std::optional<ProcessInfo> process_info(pid_t pid) {
  // Plain reads: a process may end while its file is read.
  int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  ssize_t got = read_some(fd, buffer, sizeof buffer);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  std::string stat(buffer, static_cast<std::size_t>(got));
  // The command name stands in parentheses and may hold spaces and ')' itself, so the fields are
  // taken after the last one: "42 (a) b) S 1 42" leaves "S 1 42".
  auto close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 > stat.size()) return std::nullopt;
  ProcessInfo info;
  info.pid = pid;
  std::istringstream fields(stat.substr(close_paren + 2));
  if (!(fields >> info.state >> info.parent >> info.group)) return std::nullopt;
  return info;
}

std::vector<ProcessInfo> all_processes() {
  std::vector<ProcessInfo> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ended since the directory was listed gives nothing and is left out.
    if (auto info = process_info(static_cast<pid_t>(std::stol(name)))) found.push_back(*info);
  }
  return found;
}

std::vector<pid_t> processes_in_group(pid_t group) {
  std::vector<pid_t> members;
  for (const ProcessInfo& info : all_processes())
    if (info.group == group) members.push_back(info.pid);
  return members;
}

std::vector<ProcessInfo> children_of(pid_t parent) {
  std::vector<ProcessInfo> children;
  for (const ProcessInfo& info : all_processes())
    if (info.parent == parent) children.push_back(info);
  return children;
}

bool is_child(pid_t pid) {
  auto info = process_info(pid);
  return info && info->parent == ::getpid();
}

std::set<int> descriptors_of(pid_t pid) {
  std::set<int> fds;
  std::error_code ignored;
  // A directory that cannot be opened gives an empty set.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored))
    fds.insert(std::stoi(entry.path().filename().string()));
  return fds;
}

}  // namespace orvik::test
