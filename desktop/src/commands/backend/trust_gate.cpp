/*
 * Answers from a copy of the trusted list, taken anew on each call, so later changes count.
 */
#include "commands/backend/trust_gate.h"

#include "commands/settings/bridge_state.h"
#include "commands/settings/trusted_origin.h"

namespace orvik {

bool base_url_trusted(App& app, std::string_view base_url) {
  std::vector<std::string> trusted = bridge_state(app).trusted_origins.get();
  return is_trusted_origin(base_url, trusted);
}

}  // namespace orvik
