#pragma once
#include <string_view>

namespace orvik::shell {

// The content type served for a file name, by its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace orvik::shell
