#pragma once
// The service's state folder: owner-only, one file per thing it keeps,
// named by its id, each replaced whole so that a crash leaves the old text
// or the new one. Every file is reached through the folder opened once and
// checked, never by its path again, and no link in it is followed.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace orvik::interview {

class StateFolder {
 public:
  // `folder` made when missing and kept only as this user's own (0700, on a
  // way no one else could have laid; see trusted_folder), and held for this
  // process alone while it lives; why not otherwise.
  static Result<std::shared_ptr<StateFolder>> open(const std::filesystem::path& folder);
  ~StateFolder();
  StateFolder(const StateFolder&) = delete;
  StateFolder& operator=(const StateFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The names of what is in it, leftovers of writes a crash cut short
  // aside (they are removed).
  std::vector<std::string> names() const;
  // The regular file `name` of this user's, at most `cap` bytes; why not.
  Result<std::string> read(std::string_view name, std::size_t cap) const;
  // `name` holds `text` from now on: a temporary file beside it, flushed,
  // renamed over it, the folder flushed.
  Status write(std::string_view name, std::string_view text) const;
  // `name` is gone (it is no error when it was).
  Status remove(std::string_view name) const;

 private:
  StateFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_;
};

}  // namespace orvik::interview
