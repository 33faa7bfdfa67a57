#include "shell/page_script.h"

#include <string>

namespace orvik::shell {

std::string_view page_interface_script() {
  static const std::string script = std::string(page_interface_source()) +
                                    "(window.webkit && window.webkit.messageHandlers, '" + kCallChannel + "', '" +
                                    kEventChannel + "');\n";
  return script;
}

}  // namespace orvik::shell
