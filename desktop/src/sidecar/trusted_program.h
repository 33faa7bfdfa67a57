#pragma once
// Whether a program may be started as the local agent: no one but this user
// and root may have put it where it is.
#include <filesystem>

#include "core/result.h"

namespace orvik {

// The program's real path (no link left in it) when the file and every
// folder a name is looked up in on the way to it, as named and as resolved,
// belong to this user or root, the file is writable by neither group nor
// others and so is each folder, unless it is sticky (as /tmp) and what the
// name finds in it belongs to this user or root too; otherwise why not, in
// a sentence for the person. Started by that path, it cannot be swapped by
// anyone else between this check and the start.
Result<std::filesystem::path> trusted_program(const std::filesystem::path& candidate);

}  // namespace orvik
