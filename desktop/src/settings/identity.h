#pragma once
// The two identity keys. A key leaves the process only in the X-API-Key
// header of backend requests.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvik {

class App;
struct BridgeState;

// The key of `purpose` ("cmdcenter" or "capabilities_read"), or the refusal text.
Result<std::string> require_identity(App& app, std::string_view purpose);

// "{purpose}.key" in the settings folder, or the unknown-purpose text.
Result<std::filesystem::path> identity_key_path(BridgeState& state, std::string_view purpose);

// Which keys are configured. Takes the cmdcenter lock before the
// capabilities_read lock, the one place where two are held at once.
struct IdentityPresence {
  bool cmdcenter = false;
  bool capabilities_read = false;
};
IdentityPresence identity_presence(BridgeState& state);

}  // namespace orvik
