/*
 * Downloads an update, verifies it, installs it over the running console and arranges the restart,
 * each step only after the one before has succeeded. The reply holds the package until the end, so
 * the bytes that were verified are the same ones handed to install_package.
 */
#include "update/updater.h"

#include "net/http/http_reason.h"
#include "update/installed_package.h"
#include "update/package_install.h"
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
  if (!is_debian_package(response.body)) return fail("invalid updater binary format");
  // Looked up before anything is changed, since it gives both the root to install into and the
  // program to start afterwards.
  auto installed = installed_package(update.settings.program, update.settings.package);
  if (!installed)
    return fail("this console (" + update.settings.program.string() + ") was not installed from the " +
                update.settings.package + " package: install the update with the system's package manager");
  if (Status put = install_package(response.body, *installed, update.version); !put) return put;
  // Success means the new console is waiting, not running: it starts only when this process ends.
  return start_when_ended(installed->program);
}

}  // namespace orvik
