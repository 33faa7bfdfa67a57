#pragma once
// One HTTP exchange driven by a libcurl multi handle of its own, so that the
// reading thread can be woken from another thread to abort.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "net/http/http_client.h"

namespace orvik::http {

// Initialises libcurl on first use; the library's failure text, if any.
std::optional<std::string> curl_init_problem();

// Starts the transfer and returns once the status and headers are in, or the
// failure that came first.
std::variant<std::unique_ptr<Exchange>, TransportError> open_curl_exchange(
    const Request& request, std::chrono::seconds limit,
    std::optional<std::chrono::milliseconds> connect_limit = std::nullopt,
    std::optional<Client::LowSpeed> low_speed = std::nullopt);

// Client::first_read: at most `cap` bytes of the first read, its first byte
// `within` the request going out.
struct FirstRead {
  std::size_t cap;
  std::chrono::milliseconds within;
};
std::variant<std::string, TransportError> curl_first_read(const Request& request, std::chrono::seconds limit,
                                                          std::optional<std::chrono::milliseconds> connect_limit,
                                                          FirstRead first);

}  // namespace orvik::http
