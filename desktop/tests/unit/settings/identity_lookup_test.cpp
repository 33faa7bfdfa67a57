// The key lookup of the backend commands and the key file paths.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/app.h"
#include "settings/bridge_state.h"
#include "settings/identity.h"
#include "startup/build_context.h"
#include "support/blank_states.h"
#include "support/settings_env.h"
#include "tools/headless_desktop.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// Tail shared by the refusals below. It opens with a blank, so it joins directly onto the purpose
// label.
const std::string kHint =
    " 身份——到「桌面能力」页的「服务连接」粘贴设备 Key 即可（企业受管环境由启动器注入，无需手工配置）";

// App's constructor is handed desktop and runtime, so both must stay declared above app: members
// are built in declaration order and destroyed in reverse.
struct Fixture {
  Fixture()
      : desktop([](const json&) {}, std::nullopt, std::nullopt),
        app(app_context(), desktop, runtime, test::blank_states()) {
    bridge_state(app).config_path.set("/cfg/orvik/config.json");
  }
  HeadlessDesktop desktop;
  Runtime runtime;
  App app;
};

TEST(RequireIdentity, ReturnsTheKeyOrTheRefusalNamingThePurpose) {
  Fixture f;
  struct Case {
    std::string purpose;
    std::string text;
  };
  // No key is set yet, so the known purposes are refused under their own labels. Purposes match by
  // exact case: "Cmdcenter" and the empty text share one unknown label, which does not repeat the
  // given name.
  const std::vector<Case> refusals = {
      {"cmdcenter", "PERMISSION_DENIED: 未配置 cmdcenter（快照/事件/任务命令）" + kHint},
      {"capabilities_read", "PERMISSION_DENIED: 未配置 capabilities_read（目录/计划预览）" + kHint},
      {"Cmdcenter", "PERMISSION_DENIED: 未配置 未知用途" + kHint},
      {"", "PERMISSION_DENIED: 未配置 未知用途" + kHint},
  };
  for (const auto& c : refusals) {
    auto got = require_identity(f.app, c.purpose);
    ASSERT_FALSE(got.ok()) << c.purpose;
    EXPECT_EQ(got.error(), c.text);
  }
  // The blanks around this key must come back untouched. The purpose is not trimmed either:
  // "capabilities_read " is refused although that key is now set.
  bridge_state(f.app).cmdcenter_key.set(" key with blanks ");
  bridge_state(f.app).capabilities_read_key.set("cap-key-123");
  EXPECT_EQ(require_identity(f.app, "cmdcenter").value(), " key with blanks ");
  EXPECT_EQ(require_identity(f.app, "capabilities_read").value(), "cap-key-123");
  EXPECT_FALSE(require_identity(f.app, "capabilities_read ").ok());
}

// Workers read the keys while the window thread sets and clears them; run
// under the tsan preset this checks the locking, and every copy is whole.
TEST(RequireIdentity, KeysMayChangeWhileWorkersReadThem) {
  Fixture f;
  BridgeState& state = bridge_state(f.app);
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&, cmdcenter = i % 2 == 0] {
      while (!stop) {
        auto key = require_identity(f.app, cmdcenter ? "cmdcenter" : "capabilities_read");
        // A refusal is a valid outcome here, because the window thread keeps clearing the keys;
        // only a key that differs from the one text ever set is an error.
        if (key.ok()) {
          EXPECT_EQ(key.value(), cmdcenter ? "key-one-1" : "key-two-22");
        }
        (void)identity_presence(state);
      }
    });
  // Rounds 0 to 3 already give the four combinations: both empty, both set, only the first, only
  // the second.
  for (int round = 0; round < 2000; ++round) {
    state.cmdcenter_key.set(round % 3 ? "key-one-1" : "");
    state.capabilities_read_key.set(round % 2 ? "key-two-22" : "");
    IdentityPresence presence = identity_presence(state);
    EXPECT_EQ(presence.cmdcenter, round % 3 != 0);
    EXPECT_EQ(presence.capabilities_read, round % 2 != 0);
  }
  // Stop must be set before joining, or the workers would loop forever and join would never
  // return.
  stop = true;
  for (auto& worker : workers) worker.join();
}

TEST(IdentityKeyPath, AlwaysInTheSettingsFolder) {
  Fixture f;
  BridgeState& state = bridge_state(f.app);
  EXPECT_EQ(identity_key_path(state, "cmdcenter").value(), std::filesystem::path("/cfg/orvik/cmdcenter.key"));
  EXPECT_EQ(identity_key_path(state, "capabilities_read").value(),
            std::filesystem::path("/cfg/orvik/capabilities_read.key"));
  EXPECT_EQ(identity_key_path(state, "admin").error(), "ARGS_INVALID: 未知身份用途 admin");
  // A config path without a folder gives "./cmdcenter.key". Paths compare element by element, so a
  // bare "cmdcenter.key" would not be equal.
  state.config_path.set("config.json");
  EXPECT_EQ(identity_key_path(state, "cmdcenter").value(), std::filesystem::path("./cmdcenter.key"));
}

}  // namespace
}  // namespace orvik::test
