/*
 * Prepares the updater from its settings, then asks the endpoints in order for a release. The
 * first valid manifest decides; a later endpoint is asked only when those before it gave no usable
 * answer. An empty optional means there is nothing to install, an error that the check itself
 * failed. The PendingUpdate takes a copy of the settings along, because the installer needs the
 * public key, program and package name from them.
 */
#include "update/updater.h"

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "net/url/url.h"
#include "update/installed_package.h"
#include "update/release_manifest.h"
#include "update/update_transport.h"

namespace orvik {

Result<Updater> build_updater(const UpdaterConfig& settings, const std::string& current_version) {
  if (settings.endpoints.empty()) return fail("no update endpoints are configured");
  // What installed the console is its installer kind: the package asks for
  // a package ("linux-x86_64-deb") before the plain platform.
  auto platform = this_update_platform(installed_package(settings.program, settings.package) ? "deb" : "unknown");
  if (!platform) return fail("this operating system or processor is not supported");
  auto current = SemVer::parse(current_version);
  if (!current) return fail("the running version is not a semantic version");
  return Updater{settings, *platform, current_version, *current};
}

Result<std::optional<PendingUpdate>> check_for_update(const Updater& updater) {
  std::optional<std::string> last_error;
  std::optional<ReleaseManifest> manifest;
  for (const auto& endpoint : updater.settings.endpoints) {
    std::string url = substitute_placeholders(endpoint, updater.current_version, updater.platform);
    // Checked with the placeholders filled in, as it will be requested. A malformed URL ends the
    // whole check instead of moving on to the next endpoint.
    if (!url::Url::parse(url)) return fail("invalid update endpoint URL `" + url + "`");
    auto reply = updater_get(url, "application/json", kManifestFetch);
    if (auto* error = std::get_if<ErrorText>(&reply)) {
      last_error = error->text;
      continue;
    }
    const auto& response = std::get<http::Response>(reply);
    long status = response.head.status;
    if (status == 204) return std::optional<PendingUpdate>();
    // last_error stays as it was: a failed connection followed by a 404 reports the connection,
    // while 404s alone end in the general message below.
    if (status < 200 || status > 299) continue;
    auto body = read_json(response.body);
    // A body that cannot be read as JSON ends the check; JSON that is no valid manifest only moves
    // on to the next endpoint.
    if (!body) return std::move(body).take_error();
    auto parsed = parse_release_manifest(*body);
    if (!parsed) {
      last_error = parsed.error();
      continue;
    }
    manifest = std::move(*parsed);
    // An earlier endpoint's error has to go, or the test after the loop would fail the check
    // despite this manifest.
    last_error.reset();
    break;
  }
  if (last_error) return fail(*last_error);
  if (!manifest) return fail("Could not fetch a valid release JSON from the remote");
  // An equal or older version is not offered. With 1.2.0 running, 1.2.0-rc.1 gives nothing, but
  // 1.2.0+1 is an update, since the build part counts.
  if (!(manifest->version > updater.current)) return std::optional<PendingUpdate>();

  auto entry = choose_platform_entry(*manifest, platform_keys(updater.platform));
  if (!entry) return std::move(entry).take_error();
  PendingUpdate update;
  update.version = manifest->version_text;
  update.current_version = updater.current_version;
  update.notes = manifest->notes;
  update.pub_date = manifest->pub_date;
  update.download_url = entry->url;
  update.signature = entry->signature;
  update.settings = updater.settings;
  return std::optional<PendingUpdate>(std::move(update));
}

}  // namespace orvik
