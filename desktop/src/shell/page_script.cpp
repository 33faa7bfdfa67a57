/*
 * Builds the injected script by appending a call, with its four arguments, to the page's function
 * expression.
 */
#include "shell/page_script.h"

namespace orvik::shell {

std::string page_interface_script(MachineDrawing drawing) {
  return std::string(page_interface_source()) + "(window.webkit && window.webkit.messageHandlers, '" + kCallChannel +
         "', '" + kEventChannel + "', '" + std::string(drawing_word(drawing)) + "');\n";
}

}  // namespace orvik::shell
