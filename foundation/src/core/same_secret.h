#pragma once
#include <string_view>

namespace orvik {

// Whether `given` is `expected`, in a time that depends neither on where
// they differ nor on either length.
bool same_secret(std::string_view given, std::string_view expected);

}  // namespace orvik
