/*
 * Prepares two texts by string work alone, without parsing a URL: an id for use as a path segment,
 * and a base URL for audit lines.
 */
#include "net/backend/backend_path.h"

#include "core/error_text.h"
#include "net/url/percent_encode.h"

namespace orvik::backend {

Result<std::string> path_segment(std::string_view id, std::string_view field) {
  // Escaping cannot help here, since URL parsers read "%2E" as a dot segment too.
  if (id == "." || id == "..")
    return error_text(ErrorCode::ArgsInvalid, std::string(field) + " 不能是 \".\" 或 \"..\"");
  return url::percent_encode(id, url::EncodeSet::Segment);
}

std::string audit_base_url(std::string_view base_url) {
  std::string_view cut = base_url.substr(0, base_url.find_first_of("?#"));
  std::size_t scheme_end = cut.find("://");
  if (scheme_end == std::string_view::npos) return std::string(cut);
  std::size_t authority = scheme_end + 3;
  // A backslash ends the authority as well, as URL parsers read it for http.
  std::size_t authority_end = cut.find_first_of("/\\", authority);
  std::string_view host_part = cut.substr(
      authority, authority_end == std::string_view::npos ? std::string_view::npos : authority_end - authority);
  std::size_t at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::string(cut);
  std::string out(cut.substr(0, authority));
  out += cut.substr(authority + at + 1);
  return out;
}

}  // namespace orvik::backend
