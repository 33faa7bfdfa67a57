#pragma once
// The fixed description of the application: identity, main window, content
// security policy, update configuration, the speech websockets, where the
// local agent is. Built once at start-up (startup/build_context).
#include <chrono>
#include <filesystem>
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
  // The running console and the Debian package that installs it: an update
  // installs over what installed `program`.
  std::filesystem::path program;
  std::string package;
};

// The speech websockets: the realtime service's endpoint, and the time
// limits of the opening handshake (connect, TLS and upgrade together) and of
// the end of a session (what is still queued, the closing handshake).
struct SpeechSocketConfig {
  std::string moss_endpoint;
  std::chrono::milliseconds open_limit{15000};
  std::chrono::milliseconds close_limit{5000};
};

struct SidecarConfig {
  std::vector<std::filesystem::path> candidates;  // the agent's executable, tried in this order
  std::chrono::milliseconds ready_limit{30000};   // how long the start waits for a healthy agent
  std::chrono::milliseconds ready_pause{500};     // between two sweeps of the ports
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig main_window;
  std::string content_security_policy;
  UpdaterConfig updater;
  SpeechSocketConfig speech;
  SidecarConfig sidecar;
};

}  // namespace orvik
