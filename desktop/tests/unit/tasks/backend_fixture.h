/*
 * Sets up what a command test needs on disk and on loopback, then runs commands through the
 * headless runner against it. Construction writes two state files, one naming a key file and one
 * not, and the keys flag picks between them whenever options are built. A call starts a run of its
 * own with fresh options, and what that run did is read back from the backend's recorded requests
 * and from the audit file under the temporary home.
 */
#pragma once
// A temporary home, a fake command center on loopback that the console
// trusts, test keys and a dev-environment state with tenant profiles.
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cmd_runner.h"
#include "support/fake_backend.h"
#include "support/temp_home.h"

namespace orvik::test {

inline constexpr const char* kCmdcenterKey = "cc-key-123456";
inline constexpr const char* kCapabilitiesKey = "cap-key-654321";

class BackendFixture {
 public:
  BackendFixture() {
    // The dup tenant is listed twice on purpose, to make a lookup by tenant ambiguous; nogrant has
    // an empty grant_id.
    nlohmann::json profiles = {{{"tenant", "t1"}, {"subject", "subj-1"}, {"grant_id", "g-1"}, {"scopes", {"run"}}},
                               {{"tenant", "nogrant"}, {"subject", "subj-2"}, {"grant_id", ""}},
                               {{"tenant", "dup"}, {"subject", "a"}},
                               {{"tenant", "dup"}, {"subject", "a"}}};
    nlohmann::json state = {{"protocol", "orvik.devenv-b.v1"}, {"tenant", "t1"}, {"profiles", profiles}};
    // This file is written before key_files is added to the state, so it is the one without keys.
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // command runs.
    std::ofstream(home.root() / "devenv-nokeys.json") << state.dump();
    state["key_files"] = {{"capabilities_read", (home.root() / "cap.key").string()}};
    std::ofstream(home.root() / "devenv.json") << state.dump();
    std::ofstream(home.root() / "cap.key") << kCapabilitiesKey << "\n";
  }

  // Whether the two identity keys are configured for the next calls.
  bool keys = true;

  CmdOptions options() const {
    CmdOptions options;
    options.env = home.env();
    options.env["ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS"] = std::to_string(backend.port());
    options.env["ORVIK_DESKTOP_DEVENV_STATE"] = (home.root() / (keys ? "devenv.json" : "devenv-nokeys.json")).string();
    if (keys) options.env["ORVIK_DESKTOP_TEST_KEY"] = kCmdcenterKey;
    // Names not set above are put on the unset list, so that values from the environment the tests
    // run in do not decide the outcome.
    for (const char* name :
         {"ORVIK_DESKTOP_TEST_KEY", "ORVIK_DESKTOP_TEST_KEY_FILE", "ORVIK_DESKTOP_KEY_FILE_CMDCENTER",
          "ORVIK_DESKTOP_KEY_FILE_CAPABILITIES_READ", "ORVIK_DESKTOP_API_BASE"})
      if (!options.env.count(name)) options.unset_env.push_back(name);
    return options;
  }

  // Runs one command through the headless runner and returns its reply line.
  nlohmann::json call(const std::string& cmd, nlohmann::json args) const {
    CmdRun run = run_cmd({request(cmd, std::move(args))}, options());
    auto replies = run.replies();
    // A run without a reply becomes an err object with its stderr text, so the test fails with a
    // reason instead of calling front() on an empty list.
    return replies.empty() ? nlohmann::json{{"err", "no reply: " + run.stderr_text}} : replies.front();
  }

  // The audit file's lines, parsed.
  std::vector<nlohmann::json> audit() const {
    // A missing file reads as no entries, which lets tests assert that nothing was audited.
    std::vector<nlohmann::json> out;
    std::ifstream in(home.data_home() / "cn.ravento.orvik.desktop" / "logs" / "orvik-desktop-audit.jsonl");
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  std::vector<std::string> audit_summaries() const {
    std::vector<std::string> out;
    for (const auto& entry : audit())
      out.push_back(entry["kind"].get<std::string>() + " " + entry["summary"].get<std::string>());
    return out;
  }

  std::string base() const { return backend.base_url(); }

  // The home and the backend are members, so they are ready before the constructor's body writes
  // files into the home.
  TempHome home;
  FakeBackend backend;
};

}  // namespace orvik::test
