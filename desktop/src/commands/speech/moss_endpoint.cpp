/*
 * Builds the realtime service's address from a host and reads its key from the environment anew on
 * each call.
 */
#include "commands/speech/moss_endpoint.h"

#include "core/env.h"
#include "core/utf8.h"

namespace orvik {

std::string moss_endpoint(std::string_view host) {
  return "wss://" + std::string(host) + "/v1/realtime?model=" + std::string(kMossModel);
}

std::string moss_api_key() {
  auto value = env_text("MOSS_API_KEY");
  return value ? std::string(trim(*value)) : std::string();
}

}  // namespace orvik
