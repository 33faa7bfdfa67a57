// update_install and the local agent, in process: the agent (a real process
// group) must be gone before the download starts, and stays untouched when
// there is nothing to install.
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <future>

#include <gtest/gtest.h>

#include "app/app.h"
#include "contract/update_handlers.h"
#include "core/child_process.h"
#include "core/env.h"
#include "settings/bridge_state.h"
#include "sidecar/sidecar_state.h"
#include "startup/build_context.h"
#include "support/app_version.h"
#include "support/blank_states.h"
#include "support/fake_backend.h"
#include "support/minisign_signer.h"
#include "support/temp_home.h"
#include "tools/headless_desktop.h"
#include "update/update_state.h"

namespace orvik {
namespace {

using nlohmann::json;

// Runs the update_install handler in process against a real child process and a local server whose
// answer stalls. The fixture's App holds the state both sides share: the recorded agent process
// and the pending update. The test records the agent, tries an install with nothing pending, then
// sets an update and installs on a second thread. While that download hangs, the main thread
// checks that the agent is gone and the update already taken.
ChildProcess start_agent() {
  ChildProcess::Spec spec;
  spec.program = "sleep";
  spec.arguments = {"sleep", "300"};
  spec.environment = ChildEnvironment::current().entries();
  spec.lookup = ChildProcess::Lookup::path;
  auto started = ChildProcess::start(spec);
  if (!started) throw std::runtime_error("cannot start the stand-in agent");
  return std::move(started).value();
}

// Signal 0 delivers nothing and only probes the pid. An exited child that has not been reaped
// still counts as existing, so false means it was also waited for.
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

class UpdateInstallAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // kill_sidecar_tree logs into the temporary folder.
    if (const char* tmp = std::getenv("TMPDIR")) saved_tmpdir_ = tmp;
    ::setenv("TMPDIR", home_.tmp().c_str(), 1);
    bridge_state(app_).audit_path.set(home_.root() / "audit.jsonl");
  }
  void TearDown() override {
    if (saved_tmpdir_)
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  Reply install() { return handlers::update_install(app_); }

  void give_agent(ChildProcess leader) { sidecar_state(app_).record_process(AgentProcess(std::move(leader))); }

  test::TempHome home_;
  std::optional<std::string> saved_tmpdir_;
  HeadlessDesktop desktop_{[](const json&) {}, std::nullopt, std::nullopt};
  Runtime runtime_;
  // Built from desktop_ and runtime_, so it stays declared after them: members are initialised in
  // declaration order.
  App app_{app_context(), desktop_, runtime_, test::blank_states()};
};

TEST_F(UpdateInstallAgentTest, StopsTheAgentBeforeTheDownloadAndTakesTheUpdateOnce) {
  test::FakeBackend server;
  test::MinisignSigner signer;
  ChildProcess leader = start_agent();
  // Read before the move below, which gives the process away.
  pid_t agent = leader.pid();
  give_agent(std::move(leader));

  // Nothing pending: refused, and the agent keeps running.
  EXPECT_EQ(install().error(), "ARGS_INVALID: 没有待安装的更新（请先 update_check）");
  EXPECT_TRUE(process_exists(agent));

  PendingUpdate update;
  update.version = test::release_after(test::VersionStep::minor);
  update.current_version = test::kAppVersion;
  update.download_url = server.base_url() + "/pkg";
  update.signature = signer.sign_base64("#!/bin/sh\n", "timestamp:1");
  update.settings.public_key = signer.public_key_base64();
  {
    // The inner block drops the lock before any install() runs.
    UpdateState& state = update_state(app_);
    std::lock_guard lock(state.mutex);
    state.pending = update;
  }
  // The download is held open while the checks below run.
  server.on("/pkg",
            test::Answer::raw("").then_stall().then_send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
  // Needs a thread of its own: install() blocks until server.release(), and a deferred task would
  // not start before get(), leaving no request to wait for.
  auto first = std::async(std::launch::async, [this] { return install(); });
  ASSERT_TRUE(server.wait_requests(1));
  EXPECT_FALSE(process_exists(agent)) << "the agent still ran when the download began";
  EXPECT_FALSE(sidecar_state(app_).child_process.with([](auto& process) { return process.has_value(); }));
  // A second install while the first one downloads finds nothing.
  EXPECT_EQ(install().error(), "ARGS_INVALID: 没有待安装的更新（请先 update_check）");
  // Must come before first.get(), which would otherwise wait on the stalled answer.
  server.release();
  EXPECT_EQ(first.get().error(), "RUNTIME: 安装失败: Download request failed with status: 404 Not Found");
  // The 404 does not put the update back.
  EXPECT_FALSE(update_state(app_).pending.has_value());
}

}  // namespace
}  // namespace orvik
