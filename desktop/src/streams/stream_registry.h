#pragma once
// The open streams of one kind, each under its handle: a number from the
// kind's own counter (1, 2, 3 … for the process's life). An entry is in
// from the stream's start until it is removed (a command, the page's end,
// the console's quit) or the stream ends by itself. The end rule, the same
// for every kind: a stream that ends by itself leaves the registry first and
// then sends exactly one last event (streams/stream_output.h); a removed one
// is stopped as its kind says. The mutex is held only to insert, copy,
// remove or count: readers are stopped, and held values dropped, after it is
// released.
#include <any>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/abort_signal.h"
#include "streams/stream_kinds.h"

namespace orvik {

using StreamHandle = std::uint64_t;

// Who opened a stream and of what: a window label and a topic (a tenant),
// both empty for kinds that do not tell streams apart so.
struct StreamOwner {
  std::string window;
  std::string topic;
};

class StreamRegistry {
 public:
  explicit StreamRegistry(const StreamKind& kind) : kind_(kind) {}
  StreamRegistry(const StreamRegistry&) = delete;
  StreamRegistry& operator=(const StreamRegistry&) = delete;

  const StreamKind& kind() const { return kind_; }

  StreamHandle next_handle() { return next_.fetch_add(1); }

  // `held`: what commands reach the stream through (a replay buffer, an
  // input queue's sender), copied out by `held`.
  void insert(StreamHandle handle, StreamOwner owner, AbortHandle reader, std::any held);

  // The stream's own end: its entry out, nothing stopped. True when it was in.
  bool leave(StreamHandle handle);

  // Removes the stream and stops it as its kind says; false when there is
  // none (or, with `window`, when another window owns it).
  bool remove(StreamHandle handle, std::optional<std::string_view> window = std::nullopt);

  // Removes and stops every stream of that window and topic.
  void remove_matching(std::string_view window, std::string_view topic);

  // Removes and stops every stream.
  void remove_all();

  std::size_t count() const;

  // A copy of the stream's held value; nothing when there is no such stream
  // (or, with `window`, when another window owns it).
  template <class T>
  std::optional<T> held(StreamHandle handle, std::optional<std::string_view> window = std::nullopt) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(handle);
    if (it == entries_.end() || !owned_by(it->second, window)) return std::nullopt;
    const T* value = std::any_cast<T>(&it->second.held);
    if (value == nullptr) return std::nullopt;
    return *value;
  }

  // The handle as the page sees it ("sse-7" for a prefixed kind), and back;
  // a text that is not exactly one the registry writes names no stream.
  std::string handle_text(StreamHandle handle) const;
  std::optional<StreamHandle> handle_of(std::string_view text) const;

 private:
  struct Entry {
    StreamOwner owner;
    AbortHandle reader;
    std::any held;
  };

  static bool owned_by(const Entry& entry, std::optional<std::string_view> window) {
    return !window || entry.owner.window == *window;
  }
  // Outside the lock: stops what `removed` held as the kind says.
  void stop(std::vector<Entry> removed) const;

  const StreamKind& kind_;
  mutable std::mutex mutex_;
  std::unordered_map<StreamHandle, Entry> entries_;
  std::atomic<StreamHandle> next_{1};
};

}  // namespace orvik
