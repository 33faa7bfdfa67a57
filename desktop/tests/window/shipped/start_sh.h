#pragma once
// The console as scripts/start.sh --interview starts it against the
// project's interview service: its API base the service on [::1], the
// service's key in a file of this machine named as the cmdcenter key file.
#include <cstdint>
#include <filesystem>

#include "support/page_driver.h"
#include "support/temp_dir.h"

namespace orvik::test {

// The service's key (kServiceKey) in a file of its own folder.
class StartShKey {
 public:
  StartShKey();
  const std::filesystem::path& file() const { return file_; }

 private:
  TempDir folder_{"orvik-start-sh-key"};
  std::filesystem::path file_;
};

// The start for a service on `port` of [::1]. The trusted port 8377 is
// another test's to hold, so the service's own port joins the trusted ones.
ConsoleStart as_start_sh_starts(std::uint16_t port, const StartShKey& key, const TempHome* home = nullptr);

}  // namespace orvik::test
