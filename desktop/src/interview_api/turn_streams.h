#pragma once
// The live interview turn streams, each under its handle: a number from a
// counter of its own that starts at 1 and never repeats within a run. The
// lock is held only to insert, find or remove one entry; readers are aborted
// after it is released.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "runtime/abort_signal.h"

namespace orvik {

class App;

class TurnStreams {
 public:
  std::uint64_t next_handle() { return next_.fetch_add(1); }

  void insert(std::uint64_t handle, AbortHandle reader);

  // The reader's own removal at the end of its stream; aborts nothing.
  void remove(std::uint64_t handle);

  // Removes the stream and aborts its reader; false when there is none.
  bool abort(std::uint64_t handle);

  // Removes every stream and aborts its reader.
  void abort_all();

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, AbortHandle> readers_;
  std::atomic<std::uint64_t> next_{1};
};

// The registered registry; holders keep their own reference.
std::shared_ptr<TurnStreams> turn_streams(App& app);

}  // namespace orvik
