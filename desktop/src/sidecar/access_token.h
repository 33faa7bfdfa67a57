#pragma once
#include <string>

namespace orvik {

// A fresh access token for the local agent: 16 bytes of the system's
// cryptographic random source as 32 lower-case hexadecimal digits. Throws
// std::system_error when the source fails.
std::string make_access_token();

}  // namespace orvik
