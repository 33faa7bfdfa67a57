#pragma once
// The request family of the task and capability commands: the key first,
// then the trust gate (which writes no line) and the URL; 15 s; only 200 is
// a success; 401 and 403 both name 403.
#include "backend/backend_call.h"

namespace orvik {

inline constexpr backend::StatusRule kCmdcenterStatuses[] = {
    backend::success({200, 200}),
    backend::kRedirectRefused,
    backend::failure({401, 401}, ErrorCode::PermissionDenied, "HTTP 403（身份缺所需 scope 或被拒）"),
    backend::failure({403, 403}, ErrorCode::PermissionDenied, "HTTP 403（身份缺所需 scope 或被拒）"),
};

// The family under the key of `purpose`; `failed` is the caller's line for a
// failed request (the key's own refusal is not one).
constexpr backend::Family cmdcenter_request(std::string_view purpose, backend::AuditLine failed = {}) {
  return {.order = {backend::Step::Identity, backend::Step::Gate, backend::Step::Url},
          .identity = {purpose},
          .limit_seconds = 15,
          .statuses = kCmdcenterStatuses,
          .failed = failed,
          .failed_from = backend::Step::Gate};
}

}  // namespace orvik
