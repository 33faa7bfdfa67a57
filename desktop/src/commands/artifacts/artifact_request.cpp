/*
 * Builds the one request that artifact_content and artifact_save both fetch, keeping the id out of
 * the path template as a segment of its own.
 */
#include "commands/artifacts/artifact_request.h"

#include "core/utf8.h"

namespace orvik::artifacts {

backend::Call artifact_call(const ArtifactQuery& query) {
  return {.base_url = query.base_url,
          .path = "api/v1/artifacts/{}/content",
          .segment = backend::Segment{std::string(trim(query.artifact_id)), "artifact_id"},
          .query = {{"run_key", std::string(trim(query.run_key))},
                    {"tenant_id", query.tenant_id},
                    {"accept_changed", query.accept_changed ? "1" : "0"}}};
}

}  // namespace orvik::artifacts
