// The desktop settings tab in the real console window: what the user changes
// in the page lands in config.json in its written form and comes back after a
// reload; a device key is kept in its owner-only file, sent by the connection
// test, never shown back, never audited, and removed when cleared.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "shipped/console_steps.h"
#include "support/fake_backend.h"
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

TEST(DesktopTab, SettingsChangedInThePageAreInConfigJsonAndComeBackAfterAReload) {
  PageDriver page;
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
            "✅ 身份已保存，云端orvik连接成功——神经图等受控功能已可用");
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

}  // namespace
}  // namespace orvik::test
