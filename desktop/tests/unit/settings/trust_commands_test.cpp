// api_base_trust through orvik-cmd: the saved base, or a text given to it, is
// judged as every backend call's gate judges it, against the
// trusted-origins.txt read at start; the reply names that file and says
// whether the base names this machine and whether a start would replace it.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "support/settings_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

TEST(TrustCommands, TheSavedBaseIsJudgedAsTheGateJudgesIt) {
  struct Case {
    const char* base;
    json origin;
    bool trusted;
    bool local = false;
    bool replaced = false;  // by the built-in base at the next start
  };
  const std::vector<Case> cases = {
      {"https://cmd.example.cn/api/v1", "https://cmd.example.cn", false},
      {"https://Listed.Example:443/v2?x=1", "https://listed.example", true},
      {"https://listed.example:8443/", "https://listed.example:8443", false},
      {"http://listed.example", "http://listed.example", false},
      {"https://user:pw@listed.example", nullptr, false},
      {"https://", nullptr, false},
      {"http://127.0.0.1:8377/api", "http://127.0.0.1:8377", true, true, true},
      {"http://[::1]:8377", "http://[::1]:8377", true, true},
      {"http://LOCALHOST:8378", "http://localhost:8378", false, true, true},
      {"https://localhost-gateway.example", "https://localhost-gateway.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    TempHome home;
    std::filesystem::create_directories(settings_folder(home));
    write_text(settings_folder(home) / "trusted-origins.txt", "# ours\nhttps://listed.example/\n");
    CmdRun run = run_cmd({request("app_set_config", {{"patch", {{"apiBaseUrl", c.base}}}}), request("api_base_trust")},
                         settings_cmd_options(home));
    auto replies = run.replies();
    ASSERT_EQ(replies.size(), 2u);
    ASSERT_TRUE(replies[0].contains("ok")) << replies[0];
    const json judged = {{"ok",
                          {{"local", c.local},
                           {"origin", c.origin},
                           {"replacedAtStart", c.replaced},
                           {"startBase", nullptr},
                           {"trusted", c.trusted},
                           {"trustedOriginsFile", (settings_folder(home) / "trusted-origins.txt").string()}}}};
    EXPECT_EQ(replies[1], judged);

    // a text not saved is judged the same, and the saved base stays as it was
    TempHome other;
    std::filesystem::create_directories(settings_folder(other));
    write_text(settings_folder(other) / "trusted-origins.txt", "https://listed.example\n");
    auto asked =
        run_cmd({request("api_base_trust", {{"base", c.base}}), request("app_get_config")}, settings_cmd_options(other))
            .replies();
    ASSERT_EQ(asked.size(), 2u);
    json expected = judged;
    expected["ok"]["trustedOriginsFile"] = (settings_folder(other) / "trusted-origins.txt").string();
    EXPECT_EQ(asked[0], expected);
    EXPECT_EQ(asked[1]["ok"]["apiBaseUrl"], ORVIK_BUILTIN_API_BASE);
  }

  // a fresh home: the built-in base is trusted without any file, and a look writes no audit line
  TempHome fresh;
  auto replies = run_cmd({request("api_base_trust")}, settings_cmd_options(fresh)).replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["ok"]["trusted"], true) << replies[0] << " for " << ORVIK_BUILTIN_API_BASE;
  EXPECT_FALSE(std::filesystem::exists(audit_file(fresh)));
}

// A non-empty ORVIK_DESKTOP_API_BASE takes the saved base's place at every
// start: the reply names what a start takes from it.
TEST(TrustCommands, TheBaseEveryStartTakesFromTheEnvironmentIsNamed) {
  struct Case {
    const char* variable;
    json start_base;
  };
  for (const Case& c : {Case{"http://[::1]:8377", "http://[::1]:8377"},
                        Case{"http://127.0.0.1:9/", ORVIK_BUILTIN_API_BASE}, Case{"", nullptr}}) {
    SCOPED_TRACE(c.variable);
    TempHome home;
    auto replies = run_cmd({request("api_base_trust", {{"base", "https://example.com"}})},
                           settings_cmd_options(home, {{"ORVIK_DESKTOP_API_BASE", c.variable}}))
                       .replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["ok"]["startBase"], c.start_base) << replies[0];
  }
}

}  // namespace
}  // namespace orvik::test
