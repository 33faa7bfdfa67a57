#pragma once
// The temporary folder, fresh private folders in it, this user's private
// run-time folder, and lines appended to files in them.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace orvik {

// The user's temporary folder: $TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path temp_folder();

// A fresh folder "<prefix>-XXXXXX" (0700, the X's random), removed with all
// it holds when its handle goes.
class ScratchFolder {
 public:
  // In the temporary folder, or in `parent`. Fails with the system's text.
  static Result<ScratchFolder> create(std::string_view prefix);
  static Result<ScratchFolder> create(std::string_view prefix, const std::filesystem::path& parent);
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchFolder& operator=(ScratchFolder&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ScratchFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// True when only this user may change what is in `folder`: a real folder
// (not a link) owned by this user that no one else may write to.
bool is_private_folder(const std::filesystem::path& folder);

// This user's folder for the run-time files of the application `identifier`
// (downloads while they are written; the shell log when the temporary
// folder is shared): $XDG_RUNTIME_DIR/<identifier>, else
// <temporary folder>/<identifier>-<uid>, made 0700. When what is at that name
// is not ours (a folder another user made first in a shared folder, a link,
// a file), the user's cache folder ($XDG_CACHE_HOME, else ~/.cache) /
// <identifier> instead, where no one else can plant anything. Nothing when
// neither can be had.
std::optional<std::filesystem::path> private_run_folder(std::string_view identifier);

// Appends `text` plus "\n" to `file` in one write; failures are ignored.
// Opened without waiting (a FIFO at the name is not waited on) and written
// only when it is a regular file; a new one is 0600.
void append_text_line(const std::filesystem::path& file, std::string_view text);

// The same for a file in a folder other users may write to (the temporary
// folder): a symbolic link at `file` is not followed, and only a regular
// file this user owns, under that one name, is written; a new one is 0600.
void append_own_line(const std::filesystem::path& file, std::string_view text);

}  // namespace orvik
