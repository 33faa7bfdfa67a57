#pragma once
// Whether no one but this user and root can have put what a path names
// where it is: a program to start, a folder a tool is to change.
#include <filesystem>

#include "core/result.h"

namespace orvik {

// The path's real form (no link left in it) when the file and every
// folder a name is looked up in on the way to it, as named and as resolved,
// belong to this user or root, the file is writable by neither group nor
// others and so is each folder, unless it is sticky (as /tmp) and what the
// name finds in it belongs to this user or root too; otherwise why not, in
// a sentence for the person. Used by that path, it cannot be swapped by
// anyone else between this check and its use.
Result<std::filesystem::path> trusted_program(const std::filesystem::path& candidate);

// The same for a folder: it belongs to this user or root and neither group
// nor others may write to it, sticky or not (anyone could add to it).
Result<std::filesystem::path> trusted_folder(const std::filesystem::path& candidate);

}  // namespace orvik
