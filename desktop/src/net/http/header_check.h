#pragma once
// Request headers are checked before anything is sent: a header line that
// could split into two (CR, LF) or be cut short (NUL) never leaves.
#include <optional>
#include <string>
#include <vector>

#include "net/http/http_client.h"

namespace orvik::http {

// Nothing when every header is usable; else the reason, naming the header
// but never quoting its value (values may hold keys).
std::optional<std::string> header_problem(const std::vector<Header>& headers);

}  // namespace orvik::http
