#pragma once
// The gate before every backend request: is the base URL trusted?
#include <string_view>

namespace orvik {

class App;

// Copies the trusted-origin list under its lock, releases it, then asks
// is_trusted_origin; the lock is never held while a request runs.
bool base_url_trusted(App& app, std::string_view base_url);

}  // namespace orvik
