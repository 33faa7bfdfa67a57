/*
 * Prepares text for backend URLs: an id is percent-encoded into a single path segment, and a base
 * URL is stripped of its query, fragment and user info.
 */
#include "commands/backend/backend_path.h"

#include "core/error_text.h"

namespace orvik {

namespace {

// The dot is left out on purpose to be encoded too: "a.b" becomes "a%2Eb".
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '~';
}

}  // namespace

Result<std::string> path_segment(std::string_view id, std::string_view field) {
  if (id == "." || id == "..")
    return error_text(ErrorCode::ArgsInvalid, std::string(field) + " 不能是 \".\" 或 \"..\"");
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Worst case: every byte turns into three characters.
  out.reserve(id.size() * 3);
  for (unsigned char c : id) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first: the byte 0x2F, a slash, gives 2 and F, hence "%2F", and cannot start a
      // new segment.
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string audit_base_url(std::string_view base_url) {
  std::string_view cut = base_url.substr(0, base_url.find_first_of("?#"));
  std::size_t scheme_end = cut.find("://");
  if (scheme_end == std::string_view::npos) return std::string(cut);
  std::size_t authority = scheme_end + 3;
  std::size_t authority_end = cut.find_first_of("/\\", authority);
  std::string_view host_part = cut.substr(authority, authority_end == std::string_view::npos ? std::string_view::npos
                                                                                             : authority_end - authority);
  std::size_t at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::string(cut);
  std::string out(cut.substr(0, authority));
  out += cut.substr(authority + at + 1);
  return out;
}

}  // namespace orvik
