#pragma once
// What artifact_content and artifact_save share: the request for an
// artifact's bytes, its family's road and its refusal text.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "backend/backend_call.h"

namespace orvik::artifacts {

// Bytes beyond which an artifact is refused: 10 MiB.
inline constexpr std::size_t kArtifactCap = 10u * 1024 * 1024;

// 401 and 403 alike.
inline constexpr std::string_view kArtifactRefused = "产物内容被拒（授权撤销/非本 run 归属）";

struct ArtifactQuery {
  std::string base_url;
  std::string tenant_id;
  std::string run_key;
  std::string artifact_id;
  bool accept_changed = false;
};

// GET "api/v1/artifacts/{trimmed id}/content" with run_key trimmed,
// tenant_id as received and accept_changed "1" or "0" in the query.
backend::Call artifact_call(const ArtifactQuery& query);

// The trust gate first, with the command's "authz" line, then the key and
// the URL; a redirect has no text of its own; at most kArtifactCap bytes.
constexpr backend::Family artifact_request(std::span<const backend::StatusRule> statuses, std::uint64_t seconds,
                                           std::string_view refused, std::string_view too_large,
                                           std::size_t failure_body_cap = backend::kReplyCap) {
  return {.order = {backend::Step::Gate, backend::Step::Identity, backend::Step::Url},
          .identity = {"cmdcenter"},
          .limit_seconds = seconds,
          .statuses = statuses,
          .refused = {"authz", refused},
          .failure_body_cap = failure_body_cap,
          .body_cap = kArtifactCap,
          .too_large = backend::Failure{ErrorCode::ArgsInvalid, too_large}};
}

}  // namespace orvik::artifacts
