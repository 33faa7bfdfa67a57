/*
 * Sends one GET through a client built for that call alone. The caller's limits bound its total
 * time and body size, and the constants here bound connecting and stalling.
 */
#include "update/update_transport.h"

#include "build_settings.h"

namespace orvik {

namespace {

constexpr const char* kUserAgent = ORVIK_PRODUCT_NAME "-updater/" ORVIK_APP_VERSION;
constexpr std::chrono::seconds kConnectLimit{15};
// Below 1 KiB/s for 30 s counts as a stalled transfer.
constexpr long kLowSpeedBytesPerSecond = 1024;
constexpr std::chrono::seconds kLowSpeedWindow{30};

}  // namespace

std::variant<http::Response, ErrorText> updater_get(const std::string& url, const std::string& accept,
                                                    const UpdateFetch& fetch) {
  auto client = http::Client::build(fetch.total_seconds);
  if (!client) return std::move(client).take_error();
  client->set_connect_limit(kConnectLimit);
  // Ends a trickling transfer early, where the total limit alone would let a package download run
  // for 1800 s.
  client->set_low_speed_limit(kLowSpeedBytesPerSecond, kLowSpeedWindow);
  http::Request request;
  request.url = url;
  request.headers = {{"Accept", accept}, {"User-Agent", kUserAgent}};
  auto reply = client->send(request, fetch.max_body);
  // Only transport failures become errors; a 404 comes back as a response, so callers must check
  // the status.
  if (auto* error = std::get_if<http::TransportError>(&reply)) return fail(error->message);
  return std::get<http::Response>(std::move(reply));
}

}  // namespace orvik
