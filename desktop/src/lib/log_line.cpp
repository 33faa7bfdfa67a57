/*
 * Appends the text to one fixed log file in the temp folder.
 */
#include "lib/log_line.h"

#include "lib/temp_folder.h"

namespace orvik {

void log_line(std::string_view text) {
  append_text_line(temp_folder() / "murvane-deskhost.log", text);
}

}  // namespace orvik
