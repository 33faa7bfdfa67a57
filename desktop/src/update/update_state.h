#pragma once
// The update that update_check found and update_install consumes.
#include <mutex>
#include <optional>
#include <string>

#include "app/app_context.h"

namespace orvik {

struct PendingUpdate {
  std::string version;          // leading "v" dropped
  std::string current_version;  // the running version at the check
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string download_url;  // of the platform entry that matched
  std::string signature;     // base64 text of the minisign signature file
  UpdaterConfig settings;    // the public key the package must verify against
};

// The mutex is held only to swap `pending`.
struct UpdateState {
  std::mutex mutex;
  std::optional<PendingUpdate> pending;
};

class App;

// The registered state; any thread after setup.
UpdateState& update_state(App& app);

}  // namespace orvik
