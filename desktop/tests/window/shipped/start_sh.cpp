/*
 * Builds a console start whose environment carries the backend's address and the path of a key
 * file written beforehand, not the key itself.
 */
#include "shipped/start_sh.h"

#include <string>

#include "support/service_process.h"
#include "support/text_files.h"

namespace orvik::test {

StartShKey::StartShKey() : file_(folder_.path() / "interview-service.key") {
  write_text(file_, std::string(kServiceKey) + "\n");
}

ConsoleStart as_start_sh_starts(std::uint16_t port, const StartShKey& key, const TempHome* home) {
  const std::string p = std::to_string(port);
  return {.env = {{"ORVIK_DESKTOP_API_BASE", "http://[::1]:" + p},
                  {"ORVIK_DESKTOP_KEY_FILE_CMDCENTER", key.file().string()},
                  {"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", p}},
          .home = home};
}

}  // namespace orvik::test
