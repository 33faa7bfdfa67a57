/*
 * Holds the open streams of one kind in a map under one mutex and turns handles into page text and
 * back. Removals by handle, by owner or of everything share a pattern: entries are moved into a
 * local vector under the lock, and stop() gets that vector after the lock is released. A stream's
 * own end takes the same path without stop(), since its reader is already finishing. Whichever of
 * the two takes the lock first gets the entry, and the other finds nothing under the handle.
 */
#include "streams/stream_registry.h"

#include <charconv>

namespace orvik {

void StreamRegistry::insert(StreamHandle handle, StreamOwner owner, AbortHandle reader, std::any held) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(handle, Entry{std::move(owner), std::move(reader), std::move(held)});
}

bool StreamRegistry::leave(StreamHandle handle) {
  std::vector<Entry> left;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(handle);
    if (it == entries_.end()) return false;
    left.push_back(std::move(it->second));
    entries_.erase(it);
  }
  return true;  // what it held goes here, outside the lock
}

bool StreamRegistry::remove(StreamHandle handle, std::optional<std::string_view> window) {
  std::vector<Entry> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(handle);
    if (it == entries_.end() || !owned_by(it->second, window)) return false;
    removed.push_back(std::move(it->second));
    entries_.erase(it);
  }
  stop(std::move(removed));
  return true;
}

void StreamRegistry::remove_matching(std::string_view window, std::string_view topic) {
  std::vector<Entry> removed;
  {
    std::lock_guard lock(mutex_);
    // No increment in the loop header: erase() invalidates the erased iterator and returns the
    // next one, so the step forward depends on the branch taken.
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.owner.window == window && it->second.owner.topic == topic) {
        removed.push_back(std::move(it->second));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  stop(std::move(removed));
}

void StreamRegistry::remove_all() {
  std::vector<Entry> removed;
  {
    std::lock_guard lock(mutex_);
    for (auto& [handle, entry] : entries_) removed.push_back(std::move(entry));
    entries_.clear();
  }
  stop(std::move(removed));
}

std::size_t StreamRegistry::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Takes the vector by value, so the held values are destroyed by the end of the call, after any
// abort of their readers.
void StreamRegistry::stop(std::vector<Entry> removed) const {
  if (kind_.on_removal == OnRemoval::AbortReader)
    for (const Entry& entry : removed) entry.reader->abort();
  // CloseInput: the held senders go with `removed`, and the queues close once
  // no command holds a copy.
}

std::string StreamRegistry::handle_text(StreamHandle handle) const {
  return std::string(kind_.handle_prefix) + std::to_string(handle);
}

std::optional<StreamHandle> StreamRegistry::handle_of(std::string_view text) const {
  if (!text.starts_with(kind_.handle_prefix)) return std::nullopt;
  std::string_view digits = text.substr(kind_.handle_prefix.size());
  StreamHandle handle = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), handle);
  // Writing the number back catches what from_chars lets through: with prefix "sse-", "sse-07"
  // parses as 7 but is written "sse-7", so it names no stream. No digits or a number past 64 bits
  // gives an error, and "sse-7x" leaves `end` short of the text's end.
  if (error != std::errc() || end != digits.data() + digits.size() || handle_text(handle) != text) return std::nullopt;
  return handle;
}

}  // namespace orvik
