#pragma once
#include <string_view>

namespace orvik {

// "2026-12-18T22:45:42Z", "2026-12-18t22:45:42.5+08:00": an RFC 3339
// date-time with real calendar days and in-range fields.
bool is_rfc3339(std::string_view text);

}  // namespace orvik
