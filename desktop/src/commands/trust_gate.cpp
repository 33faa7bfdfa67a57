/*
 * Reads the trusted origins from the bridge state on every call and leaves the decision to
 * is_trusted_origin.
 */
#include "commands/trust_gate.h"

#include "commands/bridge_state.h"
#include "commands/trusted_origin.h"
#include "lib/state_access.h"

namespace orvik {

bool base_url_trusted(App& app, std::string_view base_url) {
  std::vector<std::string> trusted = bridge_state(app).trusted_origins.get();
  return is_trusted_origin(base_url, trusted);
}

}  // namespace orvik
