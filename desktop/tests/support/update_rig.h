#pragma once
// What the notification and update tests run against: a throw-away HOME, a
// private session bus with a stand-in notification service, a minisign key
// pair made now, a loopback update server and a port where nothing answers.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cmd_runner.h"
#include "support/cmd_session.h"
#include "support/fake_backend.h"
#include "support/loopback_port.h"
#include "support/minisign_signer.h"
#include "support/session_bus.h"
#include "support/temp_home.h"

namespace orvik::test {

class UpdateRig {
 public:
  UpdateRig();

  TempHome home;
  SessionBus bus;
  std::optional<FakeNotificationServer> notifier;  // reset() for "no service"
  MinisignSigner signer;
  FakeBackend server;
  LoopbackPort nobody{LoopbackPort::Listen::no};

  // Options for orvik-cmd: this HOME and bus, these endpoints (default: the
  // server's "/desktop/latest.json") and the test key, unless `built_in_key`.
  CmdOptions options(std::optional<std::vector<std::string>> endpoints = std::nullopt, bool built_in_key = false) const;
  CmdRun run(const std::vector<nlohmann::json>& requests) const { return run_cmd(requests, options()); }

  std::string url(const std::string& path) const { return server.base_url() + path; }
  // The update endpoint's path where nothing listens.
  std::string unreachable_url() const { return nobody.base_url() + "/desktop/latest.json"; }

  // A manifest offering `version` for this platform at `package_path`,
  // signed with the test key (trusted comment `comment`).
  nlohmann::json manifest(const std::string& version, const std::string& package_path, const std::string& package,
                          const std::string& comment = "timestamp:1\tfile:pkg") const;

  // Files the updater left in the temporary folder.
  std::vector<std::filesystem::path> update_files() const;
};

}  // namespace orvik::test
