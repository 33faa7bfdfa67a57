#include "update/updater.h"

#include "net/http/http_reason.h"
#include "update/installer_launch.h"
#include "update/package_verifier.h"
#include "update/update_transport.h"

namespace orvik {

Status download_and_install(const PendingUpdate& update) {
  auto reply = updater_get(update.download_url, "application/octet-stream", kPackageFetch);
  if (auto* error = std::get_if<ErrorText>(&reply)) return *error;
  const auto& response = std::get<http::Response>(reply);
  if (response.head.status < 200 || response.head.status > 299)
    return fail("Download request failed with status: " + http::status_with_reason(response.head.status));

  // Nothing of the package is written or run before this check passes.
  auto verified = verify_update_package(response.body, update.signature, update.settings.public_key, update.version);
  if (!verified) return verified;
  if (!is_installer_package(response.body)) return fail("invalid updater binary format");
  return launch_installer(response.body);
}

}  // namespace orvik
