/*
 * Decides by text alone which paths the proxies may request. validate_interview_path checks the
 * characters and the separators of any route, while match_project_route compares a method and path
 * with the table of permitted writes, one piece at a time. Neither changes or decodes the path, so
 * what was checked is what the caller goes on to send.
 */
#include "commands/interview/interview_path.h"

#include <algorithm>
#include <vector>

#include "core/ascii_case.h"

namespace orvik {

namespace {

constexpr std::size_t kMaxPathBytes = 256;

bool allowed_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("%&-./=?_").find(c) != std::string_view::npos;
}

// "%2e", "%2f" or "%5c" in either case.
bool encoded_separator(std::string_view path) {
  // The bound asks for two characters after the percent sign: in "/a%2e" at is 2 and the code is
  // "2e", while in "/a%2" the loop ends without reading past the end.
  for (std::size_t at = path.find('%'); at != std::string_view::npos && at + 2 < path.size();
       at = path.find('%', at + 1)) {
    std::string code = ascii_lowercase(path.substr(at + 1, 2));
    if (code == "2e" || code == "2f" || code == "5c") return true;
  }
  return false;
}

// Split at every "/", empty pieces kept.
std::vector<std::string_view> pieces(std::string_view text) {
  // "/projects/x" gives "", "projects" and "x". A trailing slash adds one more empty piece, so
  // such a path has a different count from its pattern and does not match.
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    std::size_t slash = text.find('/', start);
    out.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

bool project_id(std::string_view piece) {
  constexpr std::string_view kPrefix = "cao_";
  // Exactly 14 characters; the size check comes first, so the range below covers exactly ten.
  // Upper-case hex digits are refused.
  if (piece.size() != kPrefix.size() + 10 || !piece.starts_with(kPrefix)) return false;
  return std::all_of(piece.begin() + kPrefix.size(), piece.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool digits(std::string_view piece) {
  return !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool piece_matches(std::string_view pattern, std::string_view piece) {
  if (pattern == "{id}") return project_id(piece);
  if (pattern == "{n}") return digits(piece);
  return pattern == piece;
}

}  // namespace

bool validate_interview_path(std::string_view path) {
  if (path.empty() || path.size() > kMaxPathBytes || path.front() != '/') return false;
  if (path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos) return false;
  if (!std::all_of(path.begin(), path.end(), allowed_char)) return false;
  // Only the part before "?" is searched, so "/a?next=%2F" passes and "/a%2Fb" does not. Without a
  // "?" substr takes the whole path.
  return !encoded_separator(path.substr(0, path.find('?')));
}

bool match_project_route(std::string_view method, std::string_view path) {
  const auto path_pieces = pieces(path);
  return std::any_of(PROJECT_WRITE_ROUTES.begin(), PROJECT_WRITE_ROUTES.end(), [&](const ProjectWriteRoute& route) {
    if (route.method != method) return false;
    const auto pattern_pieces = pieces(route.pattern);
    // The counts must be compared first, because this form of std::equal takes no end for the
    // second range and would read beyond a shorter path.
    return pattern_pieces.size() == path_pieces.size() &&
           std::equal(pattern_pieces.begin(), pattern_pieces.end(), path_pieces.begin(), piece_matches);
  });
}

}  // namespace orvik
