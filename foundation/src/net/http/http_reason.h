#pragma once
#include <string>

namespace orvik::http {

// "404 Not Found": the status and its standard reason phrase (the number
// alone for a status without one).
std::string status_with_reason(long status);

}  // namespace orvik::http
