#pragma once
// What artifact_content and artifact_save share: the trust gate, the request
// for an artifact's bytes, the reading of its headers and its capped body.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.h"
#include "net/http/http_client.h"

namespace orvik {
class App;
}

namespace orvik::artifacts {

// Bytes beyond which an artifact is refused: 10 MiB.
inline constexpr std::size_t kArtifactCap = 10u * 1024 * 1024;

struct ArtifactQuery {
  std::string base_url;
  std::string tenant_id;
  std::string run_key;
  std::string artifact_id;
  bool accept_changed = false;
};

// Copies the trusted origins and asks about the base. A refusal writes the
// "authz" line "{command} origin 被拒绝（零请求）: {base}" and fails.
Status trust_gate(App& app, std::string_view command, std::string_view base_url);

// Takes the cmdcenter key, forms the URL ("api/v1/artifacts/{trimmed id}/
// content" with run_key trimmed, tenant_id as received and accept_changed
// "1"/"0" in the query), builds a client with `seconds` and
// sends the GET with X-API-Key: the exchange once its status is in. A
// transport failure gives "OFFLINE: {}"; every other failure is its
// helper's text.
Result<std::unique_ptr<http::Exchange>> request_artifact(App& app, const ArtifactQuery& query, std::uint64_t seconds);

// 401 and 403 alike.
ErrorText artifact_refused();

}  // namespace orvik::artifacts
