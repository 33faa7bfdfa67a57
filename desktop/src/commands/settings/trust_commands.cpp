// api_base_trust: whether an API base passes the trust gate every backend
// call asks (the saved one, or a text the settings tab is about to save), so
// the tab can say so before or when the base is saved rather than leave it to
// the first refused request; whether it names this machine; whether a start
// would put the built-in base in its place; and the base the environment
// makes every start take instead of the saved one.
#include "contract/settings_handlers.h"

#include "settings/bridge_state.h"
#include "settings/trusted_origin.h"
#include "settings/trusted_origins_file.h"

namespace orvik {

Reply handlers::api_base_trust(App& app, const contract::ApiBaseTrustArgs& args) {
  BridgeState& state = bridge_state(app);
  const std::string base = args.base.value_or(state.config.get().api_base_url);
  std::optional<std::string> origin = normalize_origin(base);
  std::optional<std::string> from_start = start_base();
  return nlohmann::ordered_json{
      {"local", loopback_host(base).has_value()},
      {"origin", origin ? nlohmann::json(*origin) : nlohmann::json(nullptr)},
      {"replacedAtStart", replaced_at_start(base)},
      {"startBase", from_start ? nlohmann::json(*from_start) : nlohmann::json(nullptr)},
      {"trusted", is_trusted_origin(base, state.trusted_origins.get())},
      {"trustedOriginsFile", (settings_folder(state) / kTrustedOriginsFileName).string()},
  };
}

}  // namespace orvik
