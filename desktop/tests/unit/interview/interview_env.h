#pragma once
// The interview commands' set-up: the loopback backend as the configured API
// base (set through the settings, since a local base is never kept across a
// start), and runner sessions over it.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cmd_session.h"
#include "support/loopback_env.h"

namespace orvik::test {

struct InterviewEnv : LoopbackEnv {
  // A runner whose API base is `base` (the backend's when empty); streams
  // may run for up to `linger` seconds after the input ends.
  std::unique_ptr<CmdSession> session(bool with_key = true, const std::string& base = "", int linger = 0) const {
    auto out = std::make_unique<CmdSession>(options(with_key, {"--linger", std::to_string(linger)}));
    nlohmann::json set =
        out->call(request("app_set_config", {{"patch", {{"apiBaseUrl", base.empty() ? backend.base_url() : base}}}}));
    EXPECT_TRUE(set.contains("ok")) << set;
    return out;
  }

  // The audit lines of the commands, after the settings line of session().
  AuditLines command_audit() const {
    AuditLines lines = audit();
    std::erase_if(lines, [](const auto& line) { return line.second.starts_with("app_set_config"); });
    return lines;
  }
};

}  // namespace orvik::test
