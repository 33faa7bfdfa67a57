#pragma once
#include <chrono>
#include <string>

namespace orvik {

// "{seconds}.{millis:03}Z" since the Unix epoch; empty before the epoch.
std::string audit_timestamp(std::chrono::system_clock::time_point at);

}  // namespace orvik
