// api_base_trust: whether the saved API base passes the trust gate every
// backend call asks, so the settings tab can say so when the base is saved
// rather than leave it to the first refused request.
#include "contract/settings_handlers.h"

#include "settings/bridge_state.h"
#include "settings/trusted_origin.h"
#include "settings/trusted_origins_file.h"

namespace orvik {

Reply handlers::api_base_trust(App& app) {
  BridgeState& state = bridge_state(app);
  const std::string base = state.config.get().api_base_url;
  std::optional<std::string> origin = normalize_origin(base);
  return nlohmann::ordered_json{
      {"origin", origin ? nlohmann::json(*origin) : nlohmann::json(nullptr)},
      {"trusted", is_trusted_origin(base, state.trusted_origins.get())},
      {"trustedOriginsFile", (settings_folder(state) / kTrustedOriginsFileName).string()},
  };
}

}  // namespace orvik
