#pragma once
// The two URI schemes of the web view: the app scheme serving the embedded
// page under the content security policy, and the asset protocol serving
// files directly inside the extra-avatar folder.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>

namespace orvik::shell {

struct SchemeSettings {
  std::string content_security_policy;
  // Resolved per request: the folder may be known only after setup.
  std::function<std::filesystem::path()> avatar_folder;
};

// Registers both schemes on `context` as secure and CORS-enabled. `settings`
// must outlive the context.
void register_schemes(WebKitWebContext* context, const SchemeSettings& settings);

}  // namespace orvik::shell
