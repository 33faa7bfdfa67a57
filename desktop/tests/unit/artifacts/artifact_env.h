#pragma once
// A throw-away home, a fake command center trusted on its loopback port and
// a test key: what the artifact commands need to run through orvik-cmd.
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cmd_runner.h"
#include "support/fake_backend.h"
#include "support/temp_home.h"

namespace orvik::test {

inline constexpr const char* kTestKey = "artifact-test-key-0001";

struct ArtifactEnv {
  TempHome home;
  FakeBackend backend;

  CmdOptions options(std::vector<std::string> flags = {}) const {
    CmdOptions out;
    out.flags = std::move(flags);
    out.env = home.env();
    out.env["ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS"] = std::to_string(backend.port());
    out.env["ORVIK_DESKTOP_TEST_KEY"] = kTestKey;
    out.unset_env = {"ORVIK_DESKTOP_API_BASE", "ORVIK_DESKTOP_DEVENV_STATE", "ORVIK_DESKTOP_TEST_KEY_FILE",
                     "ORVIK_DESKTOP_KEY_FILE_CMDCENTER"};
    return out;
  }

  // {kind, summary} of every audit line so far.
  std::vector<std::pair<std::string, std::string>> audit() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(home.data_home() / "cn.ravento.orvik.desktop" / "logs" / "orvik-desktop-audit.jsonl");
    for (std::string line; std::getline(in, line);) {
      auto entry = nlohmann::json::parse(line);
      out.emplace_back(entry.value("kind", ""), entry.value("summary", ""));
    }
    return out;
  }
};

// The reply line carrying `id`.
inline nlohmann::json reply_with_id(const CmdRun& run, const nlohmann::json& id) {
  for (const auto& line : run.replies())
    if (line.value("id", nlohmann::json()) == id) return line;
  return nlohmann::json{{"missing reply", id}};
}

inline nlohmann::json with_id(nlohmann::json request, nlohmann::json id) {
  request["id"] = std::move(id);
  return request;
}

}  // namespace orvik::test
