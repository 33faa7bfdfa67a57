#pragma once
#include <string_view>

namespace orvik {

// Appends `text` and "\n" to the shell diagnostic log in the temporary folder.
// Every failure is ignored.
void log_line(std::string_view text);

}  // namespace orvik
