#pragma once
// Why a text failed to parse as an absolute URL, in the words of the usual
// URL parsers ("relative URL without a base", "invalid port number", ...).
#include <string>
#include <string_view>

namespace orvik::backend {

// Call only for a text that Url::parse refused.
std::string url_failure_message(std::string_view input);

}  // namespace orvik::backend
