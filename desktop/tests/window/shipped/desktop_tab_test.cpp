// The desktop settings tab in the real console window: what the user changes
// in the page lands in config.json in its written form and comes back after a
// reload; a device key is kept in its owner-only file, sent by the connection
// test, never shown back, never audited, and removed when cleared; every save
// is told beside its field, with what it means.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <thread>

#include "shipped/console_steps.h"
#include "shipped/start_sh.h"
#include "support/fake_backend.h"
#include "support/service_process.h"
#include "support/settings_env.h"

namespace orvik::test {
namespace {

constexpr const char* kKey = "dk-window-7f3a9c21e5b04d";

// The whole record in the file's written form, after the two changes the test makes.
const std::string kWritten =
    "{\n"
    "  \"theme\": \"dark\",\n"
    "  \"notificationsEnabled\": false,\n"
    "  \"minimizeToTray\": true,\n"
    "  \"apiBaseUrl\": \"https://cmd2.example/api\",\n"
    "  \"tenantId\": \"default\",\n"
    "  \"dataMode\": \"controlled\",\n"
    "  \"layout\": {}\n"
    "}";

// Until `path` reads `expected` (the page's write is done when the switch
// shows it, but the test must not rely on when the page learns of it).
std::string wait_for_file(const std::filesystem::path& path, const std::string& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) text = read_text(path);
    if (text == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return text;
}

bool checked(PageDriver& page, std::string_view test_id) {
  return page.eval("return document.querySelector('[data-testid=" + std::string(test_id) + "]').checked;").get<bool>();
}

void open_settings(PageDriver& page) {
  open_tab(page, "桌面能力");
  page.wait_for("document.querySelector('[data-testid=orvd-identity-state]')?.textContent !== '身份状态读取中…'");
}

// What the note `note` says and how it stands to the field `field`: in the
// line right under the field's row, its tone, the field's error state and
// whether the focus is on the field.
nlohmann::json note_at_field(PageDriver& page, std::string_view note, std::string_view field) {
  return page.eval("const note = document.querySelector('[data-testid=" + std::string(note) + "]');" +
                   "const field = document.querySelector('[data-testid=" + std::string(field) + "]');" + R"(
    return { text: note.textContent, beside: note.previousElementSibling.contains(field),
             tone: [...note.classList].find((c) => c.startsWith('orvd-tone-')) ?? '',
             invalid: field.getAttribute('aria-invalid') === 'true', focused: document.activeElement === field };)");
}

// Whether the field's text was refused: then the field is marked and has the focus.
enum class Field { Accepted, Refused };

// What note_at_field reads of a note that says `text` in `tone` under its field.
nlohmann::json told(std::string_view text, std::string_view tone, Field field = Field::Accepted) {
  const bool refused = field == Field::Refused;
  return {{"text", text}, {"beside", true}, {"tone", tone}, {"invalid", refused}, {"focused", refused}};
}

// What the tab says the base is, once it says so.
std::string base_kind(PageDriver& page) {
  return page.wait_for("document.querySelector('[data-testid=orvd-api-base-kind]')?.textContent");
}

std::string field_value(PageDriver& page) {
  return page.eval("return document.querySelector('[data-testid=orvd-api-base]').value;");
}

void save_base(PageDriver& page, std::string_view base, std::string_view note_begins) {
  page.type("[data-testid=orvd-api-base]", base);
  page.click("[data-testid=orvd-api-base-save]");
  page.wait_for("document.querySelector('[data-testid=orvd-api-base-note]')?.textContent.startsWith(" +
                nlohmann::json(std::string(note_begins)).dump() + ")");
}

// A base is kept from one start to the next unless its host is this
// machine's 127.0.0.1 or localhost: a remote base whose name or query merely
// holds those words stays, saved from the field or given by the environment,
// while a local one from an old settings file gives way to the built-in base.
TEST(DesktopTab, ARemoteBaseStaysAcrossAStartWhateverItsTextHoldsALocalOneDoesNot) {
  TempHome home;
  std::string builtin;
  {
    PageDriver page({.home = &home});
    wait_until_ready(page);
    open_settings(page);
    builtin = field_value(page);
    save_base(page, "https://localhost-gateway.example", "⚠ 服务地址已保存");
  }
  {
    PageDriver page({.home = &home});
    wait_until_ready(page);
    open_settings(page);
    EXPECT_EQ(field_value(page), "https://localhost-gateway.example") << "the saved base after a start";
    EXPECT_EQ(base_kind(page), "服务地址指向云端 https://localhost-gateway.example");
    page.screenshot("settings-kept-remote-base");
    page.expect_no_problems("after a start with a saved remote base");
  }
  {
    PageDriver page({.env = {{"ORVIK_DESKTOP_API_BASE", "https://cmd.example/api?from=127.0.0.1"}}, .home = &home});
    wait_until_ready(page);
    open_settings(page);
    EXPECT_EQ(field_value(page), "https://cmd.example/api?from=127.0.0.1") << "the environment's base";
    EXPECT_EQ(base_kind(page), "服务地址指向云端 https://cmd.example");
  }
  // an old settings file's local base
  const std::filesystem::path config = settings_folder(home) / "config.json";
  nlohmann::json written = nlohmann::json::parse(read_text(config));
  written["apiBaseUrl"] = "http://127.0.0.1:8377";
  write_text(config, written.dump(2));
  {
    PageDriver page({.home = &home});
    wait_until_ready(page);
    open_settings(page);
    EXPECT_EQ(field_value(page), builtin) << "a base on 127.0.0.1 after a start";
    page.expect_no_problems("after a start with a local base in the settings file");
  }
}

// As scripts/start.sh --interview starts the console, at both sizes it is
// made for: an https address it does not trust is saved and warned about,
// with the start's own address that every start puts back; the interview
// says to change back to a trusted address, and the address the console
// started with can be saved again from the field, after which the interview
// opens on it.
TEST(DesktopTab, TheAddressTheConsoleStartedWithCanBeSavedAgainAfterAnUntrustedOne) {
  for (auto [width, height] : {std::pair{1024, 700}, std::pair{1920, 1080}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    ServiceProcess service({"--host", "::1"});
    StartShKey key;
    PageDriver page(as_start_sh_starts(service.port(), key));
    page.resize(width, height);
    wait_until_ready(page);
    open_settings(page);
    const std::string started = "http://[::1]:" + std::to_string(service.port());
    EXPECT_EQ(field_value(page), started);
    EXPECT_EQ(base_kind(page), "服务地址指向本机上的服务 " + started);

    // saved, but neither called nor kept: the start puts its own address back
    save_base(page, "https://example.com", "⚠");
    const std::string trusted_file = (settings_folder(page.home()) / "trusted-origins.txt").string();
    EXPECT_EQ(note_at_field(page, "orvd-api-base-note", "orvd-api-base"),
              told("⚠ 服务地址已保存，但 https://example.com 不在本机的可信来源名单上，本机不会向它发送任何请求，"
                   "每次启动时环境变量 ORVIK_DESKTOP_API_BASE 都会把它换回 " +
                       started + "：要用它，请把 https://example.com 单独一行写进 " + trusted_file +
                       "，再不带这个变量启动控制台。",
                   "orvd-tone-orange"));
    EXPECT_EQ(base_kind(page), "服务地址指向云端 https://example.com");
    page.screenshot("settings-untrusted-" + size);

    open_tab(page, "需求访谈");
    page.click("[data-testid=iv-start]");
    const std::string say =
        page.wait_for("document.querySelector('.iv-inputbar [role=alert] [data-testid=failure-say]')?.textContent");
    EXPECT_TRUE(say.starts_with("服务地址不在本机的可信来源名单上，本机不会向它发请求")) << say;
    EXPECT_NE(say.find("换回可信的服务地址"), std::string::npos) << say;
    page.screenshot("interview-untrusted-" + size);

    open_settings(page);
    save_base(page, started, "✅");
    EXPECT_EQ(note_at_field(page, "orvd-api-base-note", "orvd-api-base"),
              told("✅ 服务地址已保存（重启后仍生效）", "orvd-tone-green"));
    EXPECT_EQ(base_kind(page), "服务地址指向本机上的服务 " + started);
    page.screenshot("settings-started-address-again-" + size);

    open_tab(page, "需求访谈");
    page.click(".iv-inputbar [role=alert] .iv-btn", "重试");
    page.wait_for(
        "document.querySelectorAll('.iv-msg-ai').length === 1 && "
        "!document.querySelector('.iv-inputbar [role=alert]')",
        std::chrono::milliseconds(30000));
    page.expect_no_problems("while changing the address and back at " + size);
  }
}

TEST(DesktopTab, SettingsChangedInThePageAreInConfigJsonAndComeBackAfterAReload) {
  // the base the test saves is one this machine trusts
  TempHome home;
  write_text(settings_folder(home) / "trusted-origins.txt", "https://cmd2.example\n");
  PageDriver page({.home = &home});
  wait_until_ready(page);
  open_settings(page);
  const std::filesystem::path config = settings_folder(page.home()) / "config.json";

  page.type("[data-testid=orvd-api-base]", "https://cmd2.example/api");
  page.click("[data-testid=orvd-api-base-save]");
  page.wait_for(
      "document.querySelector('[data-testid=orvd-api-base-note]')?.textContent === '✅ 服务地址已保存（重启后仍生效）'");
  page.click("[data-testid=orvd-notify-switch]");
  EXPECT_EQ(wait_for_file(config, kWritten), kWritten);
  EXPECT_FALSE(page.eval("return document.querySelector('[data-testid=orvd-settings-error]') !== null;").get<bool>());
  page.screenshot("desktop-settings-saved");

  page.reload();
  wait_until_ready(page);
  open_settings(page);
  page.wait_for("document.querySelector('[data-testid=orvd-api-base]').value === 'https://cmd2.example/api'");
  EXPECT_FALSE(checked(page, "orvd-notify-switch"));
  EXPECT_TRUE(checked(page, "orvd-tray-switch"));
  page.expect_no_problems("while changing and reading back the settings");
}

TEST(DesktopTab, ADeviceKeyIsKeptOwnerOnlyTestedAgainstTheServiceNeverShownBackAndRemovedWhenCleared) {
  FakeBackend backend;
  backend.on("/api/v1/neural/snapshot",
             Answer::json(200, {{"schemaVersion", "orvik.neural-view.v1"}, {"nodes", nlohmann::json::array()}}));
  PageDriver page({.api_base = backend.base_url()});
  wait_until_ready(page);
  open_settings(page);
  const std::filesystem::path key_file = settings_folder(page.home()) / "cmdcenter.key";

  page.type("[data-testid=orvd-identity-key]", std::string("  ") + kKey + " ");
  page.click("[data-testid=orvd-identity-save]");
  page.wait_for("document.querySelector('[data-testid=orvd-conn-note]')");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=orvd-conn-note]').textContent;"),
            "✅ 身份已保存，本机服务连接成功——神经图等受控功能已可用")
      << "the backend on this machine's loopback, named for what it is";
  std::vector<std::string> sent;
  for (const RecordedRequest& r : backend.requests())
    if (r.path == "/api/v1/neural/snapshot") sent.push_back(r.header("X-API-Key").value_or(""));
  EXPECT_EQ(sent, std::vector<std::string>{kKey}) << "the connection test carries the key just saved";
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=orvd-identity-state]').textContent;"),
            "✅ 已配置设备身份");
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=orvd-identity-key]').value;"), "");
  EXPECT_FALSE(
      page.eval("return document.documentElement.outerHTML.includes('" + std::string(kKey) + "');").get<bool>());

  ASSERT_TRUE(std::filesystem::exists(key_file));
  EXPECT_EQ(read_text(key_file), kKey);
  struct stat info {};
  ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  bool audited = false;
  for (const nlohmann::json& line : audit_lines(page.home())) {
    EXPECT_EQ(line.dump().find(kKey), std::string::npos) << line.dump();
    audited = audited || line.value("summary", "") == "identity_set_key 已保存设备身份（用途 cmdcenter；内容不入日志）";
  }
  EXPECT_TRUE(audited) << "the native audit line of the save";
  page.screenshot("desktop-key-saved");

  page.click("[data-testid=orvd-identity-clear]");
  page.wait_for("document.querySelector('[data-testid=orvd-identity-state]').textContent.startsWith('未配置设备身份')");
  EXPECT_FALSE(std::filesystem::exists(key_file));
  page.expect_no_problems("while saving and clearing the key");
}

// The settings as a person goes through them: a bad address, an https
// address this machine does not trust, that address made trusted the way
// the console says, a device key saved and removed. Each time the note
// under the field says what happened and what it means.
TEST(DesktopTab, EverySaveIsToldBesideItsFieldWhatHappenedAndWhatItMeans) {
  TempHome home;
  const std::filesystem::path trusted_file = settings_folder(home) / "trusted-origins.txt";
  std::optional<PageDriver> page(std::in_place, ConsoleStart{.home = &home});
  wait_until_ready(*page);
  open_settings(*page);
  const std::string builtin = page->eval("return document.querySelector('[data-testid=orvd-api-base]').value;");

  struct Bad {
    const char* typed;
    const char* note;
  };
  for (const Bad& bad :
       {Bad{"cmdcenter.example.cn", "服务地址需以 https:// 开头（http:// 只用于本机信任的端口上、这台电脑自己的服务）"},
        Bad{"https://cmd example.cn",
            "服务地址不是有效的网址：请填写形如 https://主机名/路径 的完整地址（不带用户名和密码）"}}) {
    SCOPED_TRACE(bad.typed);
    page->type("[data-testid=orvd-api-base]", bad.typed);
    page->click("[data-testid=orvd-api-base-save]");
    page->wait_for("document.querySelector('[data-testid=orvd-api-base-note]')?.textContent === " +
                   nlohmann::json(bad.note).dump());
    EXPECT_EQ(note_at_field(*page, "orvd-api-base-note", "orvd-api-base"),
              told(bad.note, "orvd-tone-red", Field::Refused));
    page->screenshot("settings-bad-address");
  }
  EXPECT_EQ(page->eval("return (await window.__ORVIK_DESKHOST__.invoke('app_get_config', {})).apiBaseUrl;"), builtin)
      << "a refused address is not saved";

  // saved, but no backend call would go out: said at once, with the line to add and the file
  page->type("[data-testid=orvd-api-base]", "https://cmd.orvik.test/api");
  page->click("[data-testid=orvd-api-base-save]");
  page->wait_for("document.querySelector('[data-testid=orvd-api-base-note]')?.textContent.startsWith('⚠')");
  const std::string untrusted =
      "⚠ 服务地址已保存，但 https://cmd.orvik.test 不在本机的可信来源名单上，本机不会向它发送任何请求："
      "把 https://cmd.orvik.test 单独一行写进 " +
      trusted_file.string() + " 后重启控制台，或改回可信的服务地址。";
  EXPECT_EQ(note_at_field(*page, "orvd-api-base-note", "orvd-api-base"), told(untrusted, "orvd-tone-orange"));
  EXPECT_NE(read_text(settings_folder(home) / "config.json").find("\"apiBaseUrl\": \"https://cmd.orvik.test/api\""),
            std::string::npos);
  page->screenshot("settings-untrusted-address");

  // the views name the same cause, not a scheme or a key
  open_tab(*page, "神经星环");
  page->wait_for("document.querySelector('[data-testid=neural-empty] [data-testid=failure-say]')");
  std::string advice =
      page->eval("return document.querySelector('[data-testid=neural-empty] [data-testid=failure-say]').textContent;");
  EXPECT_TRUE(advice.starts_with("服务地址不在本机的可信来源名单上，本机不会向它发请求")) << advice;
  EXPECT_NE(advice.find("trusted-origins.txt"), std::string::npos) << advice;
  for (const char* wrong : {"https 地址", "设备 Key"}) EXPECT_EQ(advice.find(wrong), std::string::npos) << advice;
  page->screenshot("settings-untrusted-neural");
  page->expect_no_problems("while saving addresses");

  // done as the note says: the line in the named file, the console started again
  write_text(trusted_file, "https://cmd.orvik.test\n");
  page.reset();
  page.emplace(ConsoleStart{.home = &home});
  wait_until_ready(*page);
  open_settings(*page);
  page->wait_for("document.querySelector('[data-testid=orvd-api-base]').value === 'https://cmd.orvik.test/api'");
  page->click("[data-testid=orvd-api-base-save]");
  page->wait_for("document.querySelector('[data-testid=orvd-api-base-note]')?.textContent.startsWith('✅')");
  EXPECT_EQ(note_at_field(*page, "orvd-api-base-note", "orvd-api-base"),
            told("✅ 服务地址已保存（重启后仍生效）", "orvd-tone-green"));
  page->screenshot("settings-trusted-address");

  // a key saved and tested against that address, which no name server knows
  const std::filesystem::path key_file = settings_folder(home) / "cmdcenter.key";
  page->type("[data-testid=orvd-identity-key]", kKey);
  page->click("[data-testid=orvd-identity-save]");
  page->wait_for("document.querySelector('[data-testid=orvd-conn-note] [data-testid=failure-say]')",
                 std::chrono::milliseconds(40000));
  nlohmann::json tested = note_at_field(*page, "orvd-conn-note", "orvd-identity-key");
  EXPECT_TRUE(tested["beside"]) << tested;
  EXPECT_EQ(tested["tone"], "orvd-tone-red") << tested;
  EXPECT_EQ(page->eval(
                "return document.querySelector('[data-testid=orvd-conn-note] [data-testid=failure-say]').textContent;"),
            "连不上服务地址 "
            "cmd.orvik.test（域名解析失败）：到「桌面能力」页「服务连接」填上可用的服务地址，或检查网络后重试。");
  EXPECT_TRUE(
      page->eval(
              "return document.querySelector('[data-testid=orvd-conn-note] [data-testid=failure-detail]').textContent;")
          .get<std::string>()
          .starts_with("Key 已保存，连接测试未通过：OFFLINE: "));
  EXPECT_EQ(page->eval("return document.querySelector('[data-testid=orvd-identity-state]').textContent;"),
            "✅ 已配置设备身份");
  EXPECT_EQ(read_text(key_file), kKey);
  page->screenshot("settings-key-saved");

  page->click("[data-testid=orvd-identity-clear]");
  page->wait_for(
      "document.querySelector('[data-testid=orvd-identity-state]').textContent.startsWith('未配置设备身份')");
  EXPECT_EQ(note_at_field(*page, "orvd-conn-note", "orvd-identity-key"),
            told("已清除本机保存的设备 Key（受管环境由启动器注入的身份不受影响）", "orvd-tone-green"));
  EXPECT_FALSE(std::filesystem::exists(key_file));
  page->screenshot("settings-key-removed");
  page->expect_no_problems("while saving and removing the key");
}

}  // namespace
}  // namespace orvik::test
