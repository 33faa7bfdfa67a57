#pragma once
// Writes the state folder on a thread of its own, so that no request waits
// on a disk while it holds anything others wait for: what is asked for a
// name is done after what was asked for it before, only its newest text is
// written, and each caller is told once its change is on disk (or could not
// be put there, which is logged).
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "durable/state_folder.h"

namespace orvik::interview {

class FolderWriter {
 public:
  using Done = std::function<void()>;
  using Log = std::function<void(const std::string& line)>;

  FolderWriter(std::shared_ptr<StateFolder> folder, Log log);
  // Writes everything asked for, then ends.
  ~FolderWriter();
  FolderWriter(const FolderWriter&) = delete;
  FolderWriter& operator=(const FolderWriter&) = delete;

  // Only takes the request: never waits on the disk, so it may be called
  // with a lock held. `done` runs on the writer's thread.
  void write(const std::string& name, std::string text, Done done = nullptr);
  void remove(const std::string& name, Done done = nullptr);
  // `done` once everything asked for before this is on disk.
  void after_pending(Done done);

 private:
  struct Change {
    std::optional<std::string> text;  // nothing: remove
    std::vector<Done> waiting;
    bool barrier = false;  // no file: only what waits on what came before
  };
  void ask(const std::string& name, std::optional<std::string> text, Done done);
  void run();

  std::shared_ptr<StateFolder> folder_;
  Log log_;
  std::mutex mutex_;  // guards what follows; never held while writing
  std::condition_variable asked_;
  std::map<std::string, Change> pending_;
  std::deque<std::string> order_;
  unsigned long barriers_ = 0;
  bool ending_ = false;
  bool failing_ = false;  // the last write failed: said once until one works
  std::thread thread_;
};

}  // namespace orvik::interview
