#pragma once
// Command failures are one text: an upper-case code, ": ", and a detail.
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvik {

enum class ErrorCode {
  ArgsInvalid,
  PermissionDenied,
  Offline,
  Runtime,
  NotFound,
  Conflict,
  RateLimited,
  Rejected,
  Integrity,
  ArtifactChanged,
  Io,
};

std::string_view code_name(ErrorCode code);

// "CODE: detail"
std::string error_string(ErrorCode code, std::string_view detail);
ErrorText error_text(ErrorCode code, std::string_view detail);

}  // namespace orvik
