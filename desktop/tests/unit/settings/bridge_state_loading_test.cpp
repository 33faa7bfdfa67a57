// Building the shared command state at start from the settings folder, the
// dev-environment state and the environment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/app.h"
#include "build_settings.h"
#include "settings/app_config.h"
#include "settings/bridge_state.h"
#include "settings/settings_folders.h"
#include "startup/build_context.h"
#include "support/settings_env.h"
#include "tools/headless_desktop.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// These tests plant files in a temporary home, set environment variables, build the shared command
// state with load and read its fields. They fix which source wins for the configuration, API base,
// tenant, keys, profiles and trusted origins, and what happens when a source is missing,
// malformed, oversized or no regular file. The files must be in place before load runs, because
// the state is built from them once. A bad source makes the state fall back and does not stop the
// start.
const std::string kBuiltinBase = ORVIK_BUILTIN_API_BASE;

// The variables are in force just while the state is built; the scope ends on return, so the tests
// read values already taken over.
std::shared_ptr<BridgeState> load(const TempHome& home, std::map<std::string, std::string> env = {}) {
  ScopedSettingsEnv scoped(home, std::move(env));
  return init_bridge_state(app_context());
}

// Its values differ from the defaults in every field, so a file that was ignored shows up at once.
const char* kGoodConfig =
    R"({"theme":"light","notificationsEnabled":false,"minimizeToTray":false,)"
    R"("apiBaseUrl":"https://api.example.cn/","tenantId":"t9","dataMode":"live","layout":{"a":1}})";

TEST(BridgeStateLoading, NothingOnDiskGivesTheDefaultsAndOwnerOnlyFolders) {
  TempHome home;
  auto state = load(home);
  AppConfig config = state->config.get();
  EXPECT_EQ(config.theme, "dark");
  EXPECT_TRUE(config.notifications_enabled);
  EXPECT_TRUE(config.minimize_to_tray);
  // The default base is the one compiled in, not an empty text.
  EXPECT_EQ(config.api_base_url, kBuiltinBase);
  EXPECT_EQ(config.tenant_id, "default");
  EXPECT_EQ(config.data_mode, "controlled");
  EXPECT_EQ(config.layout, json::object());
  EXPECT_EQ(state->config_path.get(), settings_folder(home) / "config.json");
  EXPECT_EQ(state->audit_path.get(), audit_file(home));
  EXPECT_TRUE(state->trusted_origins.get().empty());
  EXPECT_EQ(state->cmdcenter_key.get(), "");
  EXPECT_EQ(state->capabilities_read_key.get(), "");
  EXPECT_TRUE(state->tenant_profiles.empty());
  // The folders exist because building the state created them; mode 0700 keeps other users out of
  // keys, configuration and log.
  for (const auto& folder :
       {settings_folder(home), settings_folder(home) / "avatars-extra", audit_file(home).parent_path()}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

TEST(BridgeStateLoading, ConfigFileIsTakenWholeOrNotAtAll) {
  struct Case {
    std::string name;
    std::string text;
    bool usable;
  };
  // Just tenantId may be absent, and layout may be null. An unknown or repeated key, a wrong type,
  // another missing field, a byte order mark or a bad byte rejects the whole file. insert(1, ...)
  // places the extra key right after the opening brace.
  const std::vector<Case> cases = {
      {"complete record", kGoodConfig, true},
      {"tenantId may be missing",
       R"({"theme":"x","notificationsEnabled":true,"minimizeToTray":true,"apiBaseUrl":"","dataMode":"y","layout":null})",
       true},
      {"unknown key", std::string(kGoodConfig).insert(1, R"("extra":1,)"), false},
      {"repeated key", std::string(kGoodConfig).insert(1, R"("theme":"dark",)"), false},
      {"null theme",
       R"({"theme":null,"notificationsEnabled":true,"minimizeToTray":true,"apiBaseUrl":"","dataMode":"y","layout":{}})",
       false},
      {"number for a boolean",
       R"({"theme":"d","notificationsEnabled":1,"minimizeToTray":true,"apiBaseUrl":"","dataMode":"y","layout":{}})",
       false},
      {"missing layout",
       R"({"theme":"d","notificationsEnabled":true,"minimizeToTray":true,"apiBaseUrl":"","dataMode":"y"})", false},
      {"byte order mark", "\xEF\xBB\xBF" + std::string(kGoodConfig), false},
      {"not UTF-8", std::string(kGoodConfig).replace(std::string(kGoodConfig).find("t9"), 2, "\xFF\xFE"), false},
      {"not JSON", "{theme: dark}", false},
      {"array", "[]", false},
  };
  for (const auto& c : cases) {
    TempHome home;
    write_text(settings_folder(home) / "config.json", c.text);
    AppConfig config = load(home)->config.get();
    // No text in the table uses the theme "dark", so that value appears only when the file was
    // refused and the defaults stand.
    EXPECT_EQ(config.theme != "dark", c.usable) << c.name;
    // A refused file must not be overwritten with defaults, or the user's settings would be lost.
    EXPECT_EQ(read_text(settings_folder(home) / "config.json"), c.text) << c.name << ": the file is left as it was";
  }
  TempHome home;
  write_text(settings_folder(home) / "config.json", kGoodConfig);
  AppConfig config = load(home)->config.get();
  // The round trip compares the whole record, so a field dropped or renamed on loading would show.
  EXPECT_EQ(app_config_to_value(config), json::parse(kGoodConfig));
}

TEST(BridgeStateLoading, ApiBaseFollowsItsPrecedence) {
  // Changes just the base, so the rest of the file stays valid and the base alone decides the
  // outcome.
  auto with_base = [&](const std::string& base) {
    json j = json::parse(kGoodConfig);
    j["apiBaseUrl"] = base;
    return j.dump();
  };
  struct Case {
    std::string name;
    // Without a value no config file is written, which is a different case from a file with an
    // empty base.
    std::optional<std::string> file;
    std::map<std::string, std::string> env;
    std::string base;
  };
  const std::vector<Case> cases = {
      {"file", kGoodConfig, {}, "https://api.example.cn/"},
      {"variable beats file",
       kGoodConfig,
       {{"ORVIK_DESKTOP_API_BASE", "https://other.example/"}},
       "https://other.example/"},
      {"empty variable, no file", std::nullopt, {{"ORVIK_DESKTOP_API_BASE", ""}}, ""},
      {"empty variable, usable file", kGoodConfig, {{"ORVIK_DESKTOP_API_BASE", ""}}, "https://api.example.cn/"},
      {"local file base", with_base("http://127.0.0.1:8377/"), {}, kBuiltinBase},
      {"local variable base", std::nullopt, {{"ORVIK_DESKTOP_API_BASE", "http://localhost:9/"}}, kBuiltinBase},
      // the host decides, as the parser writes it
      {"local host in capitals", with_base("http://LOCALHOST:9/"), {}, kBuiltinBase},
      {"local host in short form", with_base("http://127.1:8377/"), {}, kBuiltinBase},
      {"local host with credentials", with_base("http://u:p@localhost:8377/"), {}, kBuiltinBase},
      {"remote host named like a local one",
       with_base("https://localhost-gateway.example"),
       {},
       "https://localhost-gateway.example"},
      {"remote base whose query names a local host",
       std::nullopt,
       {{"ORVIK_DESKTOP_API_BASE", "https://cmd.example/api?from=127.0.0.1"}},
       "https://cmd.example/api?from=127.0.0.1"},
      {"remote base whose path names a local host",
       with_base("https://cmd.example/localhost/127.0.0.1/"),
       {},
       "https://cmd.example/localhost/127.0.0.1/"},
      {"this machine's service on [::1]",
       std::nullopt,
       {{"ORVIK_DESKTOP_API_BASE", "http://[::1]:8377"}},
       "http://[::1]:8377"},
      {"no URL at all", with_base("localhost"), {}, "localhost"},
  };
  for (const auto& c : cases) {
    TempHome home;
    if (c.file) write_text(settings_folder(home) / "config.json", *c.file);
    EXPECT_EQ(load(home, c.env)->config.get().api_base_url, c.base) << c.name;
    if (c.file) {
      // The replacement of a local base or the override by a variable applies to the state in
      // memory and is not written back.
      EXPECT_EQ(read_text(settings_folder(home) / "config.json"), *c.file) << c.name;
    }
  }
}

TEST(BridgeStateLoading, DevEnvStateGivesTenantKeysAndProfiles) {
  TempHome home;
  // The spaces and the line feed around this key must be gone when it is read back.
  write_text(home.root() / "cmd.key", "  devenv-cmd-key\n");
  write_text(home.root() / "cap.key", "devenv-cap-key");
  // Of the four profile entries, the one with a blank subject and the one that is no object are
  // skipped. In the others a wrongly typed optional field falls back to empty instead of dropping
  // the profile.
  json devenv = {
      {"protocol", "orvik.devenv-b.v1"},
      {"tenant", " acme "},
      {"subject", "top-subject"},
      {"key_files",
       {{"cmdcenter", (home.root() / "cmd.key").string()}, {"capabilities_read", (home.root() / "cap.key").string()}}},
      {"profiles", json::array({
                       {{"tenant", "  t1 "}, {"subject", " s1 "}, {"grant_id", " g1 "}, {"scopes", {"a", 5, "b"}}},
                       {{"tenant", "t2"}, {"subject", "   "}},
                       "not an object",
                       {{"tenant", "t3"}, {"subject", "s3"}, {"grant_id", 7}, {"scopes", "x"}},
                   })}};
  write_text(home.root() / "devenv.json", devenv.dump());
  // This file says tenant "t9", so finding " acme " below proves that the dev-environment tenant
  // takes precedence.
  write_text(settings_folder(home) / "config.json", kGoodConfig);
  auto state = load(home, {{"ORVIK_DESKTOP_DEVENV_STATE", (home.root() / "devenv.json").string()}});
  EXPECT_EQ(state->config.get().tenant_id, " acme ") << "taken as written";
  EXPECT_EQ(state->cmdcenter_key.get(), "devenv-cmd-key");
  EXPECT_EQ(state->capabilities_read_key.get(), "devenv-cap-key");
  ASSERT_EQ(state->tenant_profiles.size(), 2u);
  const TenantProfile& p1 = state->tenant_profiles[0];
  EXPECT_EQ(p1.tenant, "t1");
  EXPECT_EQ(p1.subject, "s1");
  // Tenant and subject are trimmed, but the grant id keeps its spaces.
  EXPECT_EQ(p1.grant_id, " g1 ");
  // The number 5 among the scopes is dropped, and the strings around it keep their order.
  EXPECT_EQ(p1.scopes, (std::vector<std::string>{"a", "b"}));
  // Index 1 holds the fourth entry of the file, because skipped entries leave no gap.
  const TenantProfile& p3 = state->tenant_profiles[1];
  EXPECT_EQ(p3.tenant, "t3");
  EXPECT_EQ(p3.grant_id, "");
  EXPECT_TRUE(p3.scopes.empty());

  // Every profile skipped: one fallback from the top level, tenant untrimmed.
  devenv["profiles"] = json::array({{{"tenant", "t"}, {"subject", " "}}});
  write_text(home.root() / "devenv.json", devenv.dump());
  state = load(home, {{"ORVIK_DESKTOP_DEVENV_STATE", (home.root() / "devenv.json").string()}});
  // The fallback profile appears because no listed one was usable; it is not added next to good
  // ones.
  ASSERT_EQ(state->tenant_profiles.size(), 1u);
  EXPECT_EQ(state->tenant_profiles[0].tenant, " acme ");
  EXPECT_EQ(state->tenant_profiles[0].subject, "top-subject");

  // A protocol off by its last character: the tenant still counts, nothing else.
  devenv["protocol"] = "orvik.devenv-b.v2";
  write_text(home.root() / "devenv.json", devenv.dump());
  // The protocol text is compared whole. On a mismatch the keys and the top-level fallback profile
  // are left out too, although the key files are still there.
  state = load(home, {{"ORVIK_DESKTOP_DEVENV_STATE", (home.root() / "devenv.json").string()}});
  EXPECT_EQ(state->config.get().tenant_id, " acme ");
  EXPECT_EQ(state->cmdcenter_key.get(), "");
  EXPECT_EQ(state->capabilities_read_key.get(), "");
  EXPECT_TRUE(state->tenant_profiles.empty());

  // An unreadable state file changes nothing.
  state = load(home, {{"ORVIK_DESKTOP_DEVENV_STATE", (home.root() / "missing.json").string()}});
  // With no readable state file the tenant comes from config.json again.
  EXPECT_EQ(state->config.get().tenant_id, "t9");
}

// For cmdcenter the explicit file comes first, and the test key and the test key file come before
// the settings folder. A source that is missing, empty after trimming or not UTF-8 passes to the
// next. The test key does not fill capabilities_read, which stays empty unless its own file is
// found.
TEST(BridgeStateLoading, FirstKeySourceThatYieldsAKeyWins) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;  // relative to the TempHome root
    std::map<std::string, std::string> env;    // "@" stands for the root
    std::string cmdcenter;
    std::string capabilities_read;
  };
  const std::string settings = ".config/" ORVIK_APP_IDENTIFIER "/";
  // Keys from files are trimmed, so " cap-from-settings " loses its spaces, whereas the key given
  // directly in the variable keeps them.
  const std::vector<Case> cases = {
      {"settings folder files, line break dropped",
       {{settings + "cmdcenter.key", "cmd-from-settings\r\n"},
        {settings + "capabilities_read.key", " cap-from-settings "}},
       {},
       "cmd-from-settings",
       "cap-from-settings"},
      {"explicit files first",
       {{"a.key", "explicit-cmd"}, {"b.key", "explicit-cap"}, {settings + "cmdcenter.key", "settings-cmd"}},
       {{"ORVIK_DESKTOP_KEY_FILE_CMDCENTER", "@/a.key"},
        {"ORVIK_DESKTOP_KEY_FILE_CAPABILITIES_READ", "@/b.key"},
        {"ORVIK_DESKTOP_TEST_KEY", "test-key-value"}},
       "explicit-cmd",
       "explicit-cap"},
      {"missing explicit file falls through to the settings folder",
       {{settings + "cmdcenter.key", "settings-cmd"}},
       {{"ORVIK_DESKTOP_KEY_FILE_CMDCENTER", "@/missing.key"}},
       "settings-cmd",
       ""},
      {"test key untrimmed before the settings folder",
       {{settings + "cmdcenter.key", "settings-cmd"}},
       {{"ORVIK_DESKTOP_TEST_KEY", " spaced-test-key "}},
       " spaced-test-key ",
       ""},
      {"test key file trimmed",
       {{"t.key", "\tfile-test-key\n"}, {settings + "cmdcenter.key", "settings-cmd"}},
       {{"ORVIK_DESKTOP_TEST_KEY", ""}, {"ORVIK_DESKTOP_TEST_KEY_FILE", "@/t.key"}},
       "file-test-key",
       ""},
      {"empty and non-UTF-8 files pass to the next source",
       {{"empty.key", " \n"}, {"bad.key", "\xFF\xFE"}, {settings + "cmdcenter.key", "settings-cmd"}},
       {{"ORVIK_DESKTOP_KEY_FILE_CMDCENTER", "@/empty.key"}, {"ORVIK_DESKTOP_TEST_KEY_FILE", "@/bad.key"}},
       "settings-cmd",
       ""},
  };
  for (const auto& c : cases) {
    TempHome home;
    for (const auto& [rel, text] : c.files) write_text(home.root() / rel, text);
    std::map<std::string, std::string> env;
    // Each pair is copied, because the value may be rewritten while the table stays constant.
    for (auto [k, v] : c.env) {
      // "@/a.key" becomes the home's root followed by "/a.key"; the root is not known when the
      // table is built.
      if (v.starts_with("@")) v = home.root().string() + v.substr(1);
      env[k] = v;
    }
    auto state = load(home, env);
    EXPECT_EQ(state->cmdcenter_key.get(), c.cmdcenter) << c.name;
    EXPECT_EQ(state->capabilities_read_key.get(), c.capabilities_read) << c.name;
  }
}

TEST(BridgeStateLoading, TrustedOriginsKeepTrimmedNonCommentLines) {
  TempHome home;
  // The text mixes CRLF and LF, blank lines, ideographic spaces, an indented comment and a last
  // line without a line end.
  write_text(settings_folder(home) / "trusted-origins.txt",
             "# comment\r\n\n   \n  https://a.example.cn/x  \r\n\u3000https://B.example:444\u3000\n  # indented "
             "comment\nhttp://last");
  // Nothing beyond trimming is applied at this stage: the path "/x" and the capital B are kept,
  // and the order is that of the file.
  EXPECT_EQ(load(home)->trusted_origins.get(),
            (std::vector<std::string>{"https://a.example.cn/x", "https://B.example:444", "http://last"}));
}

// Something other than a small regular file at a source's name (a FIFO no
// one writes to, a link to an endless device, a file past the size a source
// may have) is skipped at once, as a missing file is: the start neither
// waits nor reads without end, and every source falls back.
TEST(BridgeStateLoading, AnythingButASmallRegularFileAtASourceIsSkipped) {
  namespace fs = std::filesystem;
  // Opening a FIFO for reading normally waits for a writer, the device never reports an end, and
  // the large file would merely be read in full, so each kind needs its own guard.
  enum class Plant { Fifo, EndlessDevice, TooLarge };
  // Spaces as long as the cap push any non-empty text over it. Trailing blanks are harmless to
  // JSON and trimmed from keys and origins, so size alone can be the reason for a skip.
  const std::string padding(kSettingsFileCap, ' ');
  for (Plant plant : {Plant::Fifo, Plant::EndlessDevice, Plant::TooLarge}) {
    TempHome home;
    // Each source with what it would hold when readable, so one that is not
    // skipped shows in the state.
    const std::map<fs::path, std::string> sources = {
        {settings_folder(home) / "config.json", kGoodConfig + padding},
        {settings_folder(home) / "trusted-origins.txt", "https://planted.example\n" + padding},
        {settings_folder(home) / "cmdcenter.key", "settings-cmd" + padding},
        {settings_folder(home) / "capabilities_read.key", "settings-cap" + padding},
        {home.root() / "devenv.json", R"({"protocol":"orvik.devenv-b.v1","tenant":"planted"})" + padding},
        {home.root() / "explicit.key", "explicit-cmd" + padding},
        {home.root() / "test.key", "test-cmd" + padding},
    };
    // The same kind is planted at all seven names at once, so a later source cannot hide that an
    // earlier one was read.
    for (const auto& [path, text] : sources) {
      fs::create_directories(path.parent_path());
      if (plant == Plant::Fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
      }
      if (plant == Plant::EndlessDevice) fs::create_symlink("/dev/zero", path);
      if (plant == Plant::TooLarge) write_text(path, text);
    }
    // The variables point at the planted files, since these three have no place in the settings
    // folder where they would be looked up.
    auto state = load(home, {{"ORVIK_DESKTOP_DEVENV_STATE", (home.root() / "devenv.json").string()},
                             {"ORVIK_DESKTOP_KEY_FILE_CMDCENTER", (home.root() / "explicit.key").string()},
                             {"ORVIK_DESKTOP_TEST_KEY_FILE", (home.root() / "test.key").string()}});
    // An enum class has no stream output, so failures show its number: 0 for the FIFO, 1 for the
    // device and 2 for the large file.
    const int which = static_cast<int>(plant);
    // Comparing the whole record with a default one also catches the planted tenant and a partly
    // applied config file.
    EXPECT_EQ(app_config_to_value(state->config.get()), app_config_to_value(AppConfig{})) << which;
    EXPECT_TRUE(state->trusted_origins.get().empty()) << which;
    EXPECT_EQ(state->cmdcenter_key.get(), "") << which;
    EXPECT_EQ(state->capabilities_read_key.get(), "") << which;
    EXPECT_TRUE(state->tenant_profiles.empty()) << which;
  }
}

}  // namespace
}  // namespace orvik::test
