/*
 * Builds failure texts in one chain: error_text wraps what error_string joins from code_name and
 * the detail. NotFound with "no clip" gives "NOT_FOUND: no clip".
 */
#include "core/error_text.h"

namespace orvik {

std::string_view code_name(ErrorCode code) {
  // No default case, so a compiler's switch warning can point out an enumerator without a name;
  // the return below catches values outside the enum.
  switch (code) {
    case ErrorCode::ArgsInvalid: return "ARGS_INVALID";
    case ErrorCode::PermissionDenied: return "PERMISSION_DENIED";
    case ErrorCode::Offline: return "OFFLINE";
    case ErrorCode::Runtime: return "RUNTIME";
    case ErrorCode::NotFound: return "NOT_FOUND";
    case ErrorCode::Conflict: return "CONFLICT";
    case ErrorCode::RateLimited: return "RATE_LIMITED";
    case ErrorCode::Rejected: return "REJECTED";
    case ErrorCode::Integrity: return "INTEGRITY";
    case ErrorCode::ArtifactChanged: return "ARTIFACT_CHANGED";
    case ErrorCode::Io: return "IO";
  }
  return "RUNTIME";
}

std::string error_string(ErrorCode code, std::string_view detail) {
  std::string out(code_name(code));
  out += ": ";
  out += detail;
  return out;
}

ErrorText error_text(ErrorCode code, std::string_view detail) { return ErrorText{error_string(code, detail)}; }

}  // namespace orvik
