#pragma once
// What the interview and task-board proxies let through: the route paths the
// page may name, and the task-board writes.
#include <array>
#include <string_view>

namespace orvik {

// A route below the proxy's root: "/" first, at most 256 bytes, only ASCII
// letters, digits and "%&-./=?_", no ".." and no "//" anywhere, and no
// percent-encoded dot, slash or backslash before the query, which a server
// could decode into a segment that climbs or splits.
bool validate_interview_path(std::string_view path);

// One write the task board may send: a method and a route pattern whose
// "{id}" piece is one project id ("cao_" and ten of 0-9a-f) and whose "{n}"
// piece is one or more ASCII digits.
struct ProjectWriteRoute {
  std::string_view method;
  std::string_view pattern;
};

inline constexpr std::array<ProjectWriteRoute, 7> PROJECT_WRITE_ROUTES{{
    {"POST", "/projects/{id}/retry-failed"},
    {"POST", "/projects/{id}/resume"},
    {"POST", "/projects/{id}/pause"},
    {"POST", "/projects/{id}/advance"},
    {"POST", "/projects/{id}/workers"},
    {"DELETE", "/projects/{id}/workers"},
    {"POST", "/projects/{id}/members/{n}/voice"},
}};

// True when a row of PROJECT_WRITE_ROUTES has exactly this method and its
// pattern matches the whole path, piece by piece; the query is not removed
// first, so a write with a query never matches.
bool match_project_route(std::string_view method, std::string_view path);

}  // namespace orvik
