#pragma once
// Shared set-up of the command tests that run orvik-cmd against the loopback
// backend: a backend the runner trusts, a test key, and a throw-away home.
#include <string>
#include <utility>
#include <vector>

#include "support/fake_backend.h"
#include "support/settings_env.h"

namespace orvik::test {

inline const std::string kTestKey = "loopback-test-key-0001";

struct LoopbackEnv {
  FakeBackend backend;
  TempHome home;

  // Pass {"--linger", "0"} for sessions whose replies were all awaited.
  CmdOptions options(bool with_key = true, std::vector<std::string> flags = {}) const {
    std::map<std::string, std::string> env{{"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", std::to_string(backend.port())}};
    if (with_key) env["ORVIK_DESKTOP_TEST_KEY"] = kTestKey;
    CmdOptions out = settings_cmd_options(home, env);
    out.flags = std::move(flags);
    return out;
  }

  // (kind, summary) of every audit line so far.
  std::vector<std::pair<std::string, std::string>> audit() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& line : audit_lines(home)) out.emplace_back(line.value("kind", ""), line.value("summary", ""));
    return out;
  }
};

using AuditLines = std::vector<std::pair<std::string, std::string>>;

}  // namespace orvik::test
