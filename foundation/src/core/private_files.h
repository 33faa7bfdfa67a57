#pragma once
// Reading and writing the per-user files that hold settings, keys and logs.
// Everything created here is owner-only: folders 0700, files 0600.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvik {

enum class Links { Follow, Refuse };

// `path` opened read-only without ever waiting: O_NONBLOCK, so a FIFO or a
// device at the name answers at once, and kept only when it is a regular
// file. With Links::Refuse a symbolic link at the name is not followed.
// Nothing otherwise; the caller owns the descriptor.
std::optional<int> open_regular_file(const std::filesystem::path& path, Links links = Links::Follow);

// The whole regular file when it holds at most `cap` bytes; nothing when it
// is missing, anything but a regular file, unreadable or larger.
std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::size_t cap);

// The same when the text is also valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path, std::size_t cap);

// The whole lines among the last `cap` bytes of a regular file (the line cut
// by the start of that stretch left out) when they are valid UTF-8; nothing
// otherwise.
std::optional<std::string> read_utf8_tail(const std::filesystem::path& path, std::size_t cap);

// Creates `folder` and its missing parents, each new one 0700. False when
// the folder does not exist afterwards.
bool create_private_folders(const std::filesystem::path& folder);

// `folder` made when missing (as create_private_folders makes it) and kept a
// folder of this user's own that only this user may open: a real folder, not
// a link, owned by this user, its bits set to 0700 when they were wider.
// False when it is not, or cannot be made, such a folder.
bool claim_private_folder(const std::filesystem::path& folder);

// Replaces the file's content with `text` so that a crash mid-write leaves
// either the old or the new content: a temporary file in the same folder,
// flushed to disk, renamed over the target, the folder flushed. The result
// is 0600. A name that is a symbolic link stays one: the file at the end of
// its chain of links is replaced (created when the last link dangles), in
// that file's folder. An existing target that this process may not write is
// left alone and reported. The error is the operating system's text.
Status replace_file_contents(const std::filesystem::path& name, std::string_view text);

}  // namespace orvik
