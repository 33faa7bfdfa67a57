#include "app/log_line.h"

#include "core/temp_folder.h"

namespace orvik {

void log_line(std::string_view text) {
  append_text_line(temp_folder() / "murvane-deskhost.log", text);
}

}  // namespace orvik
