#pragma once
// One backend request read to its end: the status and the whole body, with
// the failures that every request family maps the same way.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "net/http/http_client.h"

namespace orvik {

struct BackendReply {
  long status = 0;
  std::string body;
  // Set when the body could not be read to its end (time limit included).
  std::optional<std::string> body_error;
};

// Builds a client with `seconds`, sends `request` and reads the whole body
// when `wants_body(status)` holds; otherwise the body is left unread and the
// connection dropped, so a failure status never waits for a slow body.
// Fails with "RUNTIME: {}" when no client can be built and "OFFLINE: {}" when
// no reply arrives.
Result<BackendReply> exchange(const http::Request& request, std::uint64_t seconds, bool (*wants_body)(long status));

// The status of a success reply: only its body is read.
inline bool only_success_body(long status) { return status == 200; }

// The body as JSON, or "RUNTIME: {}" when it was cut short or is not JSON.
Result<nlohmann::json> json_body(const BackendReply& reply);

// The request with the key in X-API-Key and, when given, a JSON body.
http::Request backend_request(std::string method, std::string url, const std::string& key,
                              const std::optional<nlohmann::json>& body);

}  // namespace orvik
