#pragma once
// Abort handle of a task. Aborting sets a flag and runs the wake-up hooks that
// the task registered (to interrupt a transfer or a wait); the task notices
// the flag and ends without sending anything further.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvik {

class AbortSignal {
 public:
  bool aborted() const { return aborted_.load(std::memory_order_acquire); }

  void abort() {
    std::vector<std::function<void()>> hooks;
    {
      std::lock_guard lock(mutex_);
      if (aborted_.exchange(true, std::memory_order_acq_rel)) return;
      hooks.swap(hooks_);
    }
    for (auto& hook : hooks) hook();
  }

  // Runs `hook` at abort time, or at once when already aborted.
  void on_abort(std::function<void()> hook) {
    {
      std::lock_guard lock(mutex_);
      if (!aborted_.load(std::memory_order_acquire)) {
        hooks_.push_back(std::move(hook));
        return;
      }
    }
    hook();
  }

 private:
  std::atomic<bool> aborted_{false};
  std::mutex mutex_;
  std::vector<std::function<void()>> hooks_;
};

using AbortHandle = std::shared_ptr<AbortSignal>;

inline AbortHandle make_abort_handle() { return std::make_shared<AbortSignal>(); }

}  // namespace orvik
