#pragma once
// The updater's HTTP requests: its own user agent, a connect limit and a
// low-speed limit, so that neither the check nor the download can hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "core/result.h"
#include "net/http/http_client.h"

namespace orvik {

struct UpdateFetch {
  std::uint64_t total_seconds;
  std::size_t max_body;
};

inline constexpr UpdateFetch kManifestFetch{60, 1024 * 1024};
inline constexpr UpdateFetch kPackageFetch{1800, 256u * 1024 * 1024};

// GET `url` with the given Accept header; a reply of any status, or the
// client's error text.
std::variant<http::Response, ErrorText> updater_get(const std::string& url, const std::string& accept,
                                                    const UpdateFetch& fetch);

}  // namespace orvik
