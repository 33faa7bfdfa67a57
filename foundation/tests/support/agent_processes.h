#pragma once
// Tests around the local agent: what /proc says of its processes (the lock
// of its fixed ports is support/agent_ports_lock.h).
#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvik::test {

struct ProcessInfo {
  pid_t pid = 0;
  char state = 0;  // 'Z' for a zombie
  pid_t parent = 0;
  pid_t group = 0;
};

// Every process /proc lists, zombies included.
std::vector<ProcessInfo> all_processes();
// The members of process group `group`, zombies included.
std::vector<pid_t> processes_in_group(pid_t group);
// The children of `parent`, zombies included.
std::vector<ProcessInfo> children_of(pid_t parent);
// The process's state from /proc, nothing when it is gone.
std::optional<ProcessInfo> process_info(pid_t pid);
// Whether `pid` is a child of this process, a zombie included.
bool is_child(pid_t pid);
// The open descriptors of a live process.
std::set<int> descriptors_of(pid_t pid);

}  // namespace orvik::test
