#pragma once
// The two identity keys. A key leaves the process only in the X-API-Key
// header of backend requests.
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvik {

class App;

// The key of `purpose` ("cmdcenter" or "capabilities_read"), or the refusal text.
Result<std::string> require_identity(App& app, std::string_view purpose);

}  // namespace orvik
