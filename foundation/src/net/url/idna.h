#pragma once
// Domain to ASCII (UTS #46 as browsers apply it to URL hosts).
#include <optional>
#include <string>
#include <string_view>

namespace orvik::url {

// `domain` is UTF-8. Nothing when the domain is not valid: an IDNA error,
// an empty result or a forbidden domain code point in the result.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace orvik::url
