#pragma once
// A child process of this one, started by posix_spawn with the descriptors
// it is given and no other, default signal dispositions, an empty signal
// mask and exactly the environment it is given; stopped and reaped through
// its handle, so it leaves no zombie. Its id is signalled only until it is
// reaped, so never a process this one did not start, nor a reused id. One
// handle may be used from several threads at once.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/descriptor_io.h"
#include "core/result.h"

namespace orvik {

class ChildProcess {
 public:
  // Where the child stands among the process groups.
  enum class Group {
    own,          // it leads a group of its own, which holds what it starts
    inherited,    // it stays in this process's group and goes down with it
    own_session,  // it leads a session of its own, detached from ours
  };
  // Where the program is looked for: at the path given, or, for a name
  // without "/", along this process's PATH.
  enum class Lookup { exact, path };

  // The child's descriptor `child`: this process's `from`, or /dev/null.
  struct Descriptor {
    int child;
    int from = -1;  // -1: /dev/null
  };

  struct Spec {
    std::filesystem::path program;
    std::vector<std::string> arguments;    // argv[0] first; none: the program's path alone
    std::vector<std::string> environment;  // "NAME=value" entries, the whole of it
    // Descriptors 0, 1 and 2 stay this process's own unless named here;
    // nothing else crosses over.
    std::vector<Descriptor> descriptors;
    std::optional<std::filesystem::path> folder;  // its working folder
    Group group = Group::own;
    Lookup lookup = Lookup::exact;
  };

  struct Exit {
    int code = 0;    // the status it exited with; -1 when something else reaped it
    int signal = 0;  // the signal that ended it; 0 when it exited
    bool succeeded() const { return code == 0 && signal == 0; }
  };

  // Fails with the system's text ("No such file or directory").
  static Result<ChildProcess> start(const Spec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Unless reaped or released: SIGKILL (to its group when it leads one),
  // then reaped.
  ~ChildProcess();

  // Its id; -1 once it is reaped or released.
  pid_t pid() const;

  // `number` to the child, unless it is reaped.
  void signal(int number);
  // `number` to its group when it leads one (to the child alone when it
  // does not), unless it is reaped: the leader is reaped last, so the group
  // id stays its own until then.
  void signal_group(int number);

  // Whether it has ended (it stays unreaped).
  bool ended() const;
  // Waits until it has ended, or `deadline` passes (it stays unreaped).
  bool wait_ended(Deadline deadline) const;
  // Its end, reaped, when it comes before `deadline`; nothing otherwise.
  std::optional<Exit> wait_until(Deadline deadline);
  // Its end, reaped, when it has come by now; never waits.
  std::optional<Exit> reap_if_ended();
  Exit wait();

  // SIGTERM, up to `grace` for it to end, then SIGKILL, each to its group
  // when it leads one (what is left of the group gets the SIGKILL also when
  // the leader ended in time), then reaped.
  Exit stop(std::chrono::milliseconds grace);

  // Lets go of it unsignalled and unreaped: it runs on by itself (its
  // parent reaps it, or this process's end hands it to the system).
  void release();

 private:
  struct State;
  explicit ChildProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace orvik
