#pragma once
// Pieces of backend request paths and their audit form.
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvik::backend {

// `id` as exactly one percent-encoded path segment: every byte but ASCII
// letters, digits, "-", "_" and "~" is escaped ("." too, so nothing reads as
// a dot segment), so the id can never add, drop or climb a segment or start a
// query or fragment. An id that is only "." or ".." is refused (`field` names
// it in the ARGS_INVALID text).
Result<std::string> path_segment(std::string_view id, std::string_view field);

// A base URL as audit lines may show it: userinfo removed, cut at "?" and "#".
// Read off the text, not a parsed URL: the line shows the base as it was set,
// and a refused base need not parse at all.
std::string audit_base_url(std::string_view base_url);

}  // namespace orvik::backend
