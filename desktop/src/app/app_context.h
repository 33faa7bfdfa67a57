#pragma once
// The fixed description of the application: identity, main window, content
// security policy, update configuration. Built once at start-up (lib/app_context).
#include <string>
#include <vector>

namespace orvik {

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // asked in this order
  std::string public_key;              // base64 text of a minisign public-key file
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig main_window;
  std::string content_security_policy;
  UpdaterConfig updater;
};

}  // namespace orvik
