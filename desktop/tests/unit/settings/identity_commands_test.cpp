// identity_status, identity_set_key and identity_clear_key through orvik-cmd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/settings_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// Both limits are inclusive and count UTF-8 bytes after trimming, as the rows below show.
const std::string kLengthText = "ARGS_INVALID: Key 长度需在 8~512 字符之间";
const std::string kCharsText = "ARGS_INVALID: Key 不能包含换行或控制字符";

json set_key(const std::string& purpose, const std::string& key) {
  return request("identity_set_key", {{"purpose", purpose}, {"key", key}});
}

// Setting, clearing and asking for the status all answer with this same shape. Comparing parsed
// objects ignores key order, which the last test checks on the raw text.
json status(bool cmdcenter, bool capabilities_read) {
  return {{"ok", {{"cmdcenter", cmdcenter}, {"capabilities_read", capabilities_read}}}};
}

TEST(IdentityCommands, KeyChecksRunInOrderAndOnlyAcceptedKeysAreWritten) {
  struct Case {
    std::string purpose;
    std::string key;
    std::string error;   // empty: accepted
    std::string stored;  // what the key file then holds
  };
  // Checks run as length, then characters, then purpose: "admin" with the key "abc" gets the
  // length error. Trimming comes first, so seven letters padded with spaces are still too short,
  // and line breaks at the ends are fine while inner ones are refused. An inner tab is accepted.
  // With three bytes per character, 170 make 510 and fit, while 200 make 600 and do not. The
  // purpose is trimmed as well but is case-sensitive.
  const std::vector<Case> cases = {
      {"cmdcenter", std::string(7, 'k'), kLengthText, ""},
      {"cmdcenter", " \u3000" + std::string(7, 'k') + "\u3000\n", kLengthText, ""},
      {"cmdcenter", std::string(8, 'k'), "", std::string(8, 'k')},
      {"cmdcenter", std::string(512, 'k'), "", std::string(512, 'k')},
      {"cmdcenter", std::string(513, 'k'), kLengthText, ""},
      {"cmdcenter", repeat_text("钥", 200), kLengthText, ""},             // 600 bytes
      {"cmdcenter", repeat_text("钥", 170), "", repeat_text("钥", 170)},  // 510 bytes
      {"cmdcenter", " \r\n key-with-ends \r\n ", "", "key-with-ends"},
      {"cmdcenter", "line\nfeed-inside", kCharsText, ""},
      {"cmdcenter", "carriage\rreturn", kCharsText, ""},
      {"cmdcenter", std::string("nul\0inside-key", 14), kCharsText, ""},
      {"capabilities_read", "tab\tinside-key", "", "tab\tinside-key"},
      {"admin", "valid-key-123", "ARGS_INVALID: 未知身份用途 admin", ""},
      {"Cmdcenter", "valid-key-123", "ARGS_INVALID: 未知身份用途 Cmdcenter", ""},
      {"admin", "abc", kLengthText, ""},
      {" capabilities_read\u3000", "cap-key-456", "", "cap-key-456"},
  };
  for (const auto& c : cases) {
    // A fresh home for each case, so that a key file or audit line from one row can't satisfy or
    // spoil the checks of another.
    TempHome home;
    auto replies =
        run_cmd({set_key(c.purpose, c.key), request("identity_status")}, settings_cmd_options(home)).replies();
    ASSERT_EQ(replies.size(), 2u);
    // Searching for "cap" also matches the padded purpose. Unknown purposes fall through to
    // cmdcenter, and the refusal branch then checks that no such file appeared.
    std::string purpose = c.purpose.find("cap") != std::string::npos ? "capabilities_read" : "cmdcenter";
    auto file = settings_folder(home) / (purpose + ".key");
    if (!c.error.empty()) {
      EXPECT_EQ(replies[0], json({{"err", c.error}})) << c.key;
      EXPECT_EQ(replies[1], status(false, false));
      EXPECT_FALSE(std::filesystem::exists(file));
      EXPECT_FALSE(std::filesystem::exists(audit_file(home)));
      continue;
    }
    json expected = status(purpose == "cmdcenter", purpose == "capabilities_read");
    EXPECT_EQ(replies[0], expected) << c.key;
    EXPECT_EQ(replies[1], expected);
    // The file holds the trimmed key and nothing else, without a closing newline.
    EXPECT_EQ(read_text(file), c.stored);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto audit = audit_lines(home);
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0]["kind"], "authz");
    EXPECT_EQ(audit[0]["summary"], "identity_set_key 已保存设备身份（用途 " + purpose + "；内容不入日志）");
    // The whole log is searched, not just the summary, so a key that slipped into another field
    // would be found too.
    EXPECT_EQ(read_text(audit_file(home)).find(c.stored), std::string::npos) << "the key never reaches the log";
  }
}

TEST(IdentityCommands, ArgumentsAreTakenInOrder) {
  TempHome home;
  // The second call has a purpose of the wrong type and no key at all. Its error names purpose,
  // which shows that purpose is taken before key.
  auto replies = run_cmd({request("identity_set_key", {{"purpose", "cmdcenter"}}),
                          request("identity_set_key", {{"purpose", 5}}), request("identity_clear_key", json::object())},
                         settings_cmd_options(home))
                     .replies();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["err"],
            "invalid args `key` for command `identity_set_key`: command identity_set_key missing required key key");
  // rfind from position 0 is a prefix test; the type error's own wording after the colon is left
  // open.
  EXPECT_EQ(replies[1]["err"].get<std::string>().rfind("invalid args `purpose` for command `identity_set_key`: ", 0),
            0u);
  EXPECT_EQ(replies[2]["err"],
            "invalid args `purpose` for command `identity_clear_key`: command identity_clear_key missing required key "
            "purpose");
}

TEST(IdentityCommands, ClearRemovesTheSettingsFileAndExplicitFilesComeBackAtStart) {
  TempHome home;
  write_text(home.root() / "launcher.key", "launcher-provided-key\n");
  // The same options serve the first three runs, so the launcher's file is available at each of
  // those starts.
  auto options =
      settings_cmd_options(home, {{"ORVIK_DESKTOP_KEY_FILE_CMDCENTER", (home.root() / "launcher.key").string()}});

  auto set = run_cmd({request("identity_status"), set_key("cmdcenter", "pasted-by-user")}, options).replies();
  ASSERT_EQ(set.size(), 2u);
  // The launcher's file alone counts as an identity, before anything has been pasted.
  EXPECT_EQ(set[0], status(true, false));
  EXPECT_EQ(set[1], status(true, false));
  EXPECT_EQ(read_text(settings_folder(home) / "cmdcenter.key"), "pasted-by-user")
      << "always the settings folder's file";

  auto replies = run_cmd({request("identity_status"), set_key("cmdcenter", "pasted-by-user"),
                          request("identity_clear_key", {{"purpose", " cmdcenter "}}),
                          request("identity_clear_key", {{"purpose", "capabilities_read"}}),
                          request("identity_clear_key", {{"purpose", "nobody"}})},
                         options)
                     .replies();
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[0], status(true, false));
  EXPECT_EQ(replies[1], status(true, false));
  // Clearing also drops the key held in memory. The status turns false at once, although the
  // launcher's file still exists and is only read again at the next start.
  EXPECT_EQ(replies[2], status(false, false));
  EXPECT_EQ(replies[3], status(false, false)) << "no file to remove is fine";
  EXPECT_EQ(replies[4], json({{"err", "ARGS_INVALID: 未知身份用途 nobody"}}));
  EXPECT_FALSE(std::filesystem::exists(settings_folder(home) / "cmdcenter.key"));
  EXPECT_EQ(read_text(home.root() / "launcher.key"), "launcher-provided-key\n")
      << "only the settings folder's file is touched";

  auto audit = audit_lines(home);
  // One set from the first run, then one set and two clears from the second; the refused purpose
  // adds nothing. The clears are therefore at index 2 and 3.
  ASSERT_EQ(audit.size(), 4u);
  EXPECT_EQ(audit[2]["summary"], "identity_clear_key 已清除用户身份（用途 cmdcenter）");
  EXPECT_EQ(audit[3]["summary"], "identity_clear_key 已清除用户身份（用途 capabilities_read）");

  // The launcher's file is a source again at the next start.
  EXPECT_EQ(run_cmd({request("identity_status")}, options).replies().at(0), status(true, false));
  // Without the variable no source is left, so the true above came from the launcher's file and
  // not from a leftover in the settings folder.
  EXPECT_EQ(run_cmd({request("identity_status")}, settings_cmd_options(home)).replies().at(0), status(false, false));
}

TEST(IdentityCommands, FailedWriteKeepsTheOldKeyAndWritesNoAudit) {
  TempHome home;
  // A folder at the key file's path makes the write fail, whatever rights the user running the
  // test has.
  std::filesystem::create_directories(settings_folder(home) / "capabilities_read.key");
  auto replies = run_cmd({set_key("capabilities_read", "secret-cap-key-1"), request("identity_status")},
                         settings_cmd_options(home))
                     .replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], json({{"err", "RUNTIME: 写入身份文件失败: Is a directory"}}));
  // The key is not taken into memory when the write fails, unlike a setting, which stays applied
  // after a failed save.
  EXPECT_EQ(replies[1], status(false, false));
  EXPECT_FALSE(std::filesystem::exists(audit_file(home)));

  // Clearing removes a file only: the folder in its place stays, and the
  // clear still succeeds and is audited.
  auto cleared =
      run_cmd({request("identity_clear_key", {{"purpose", "capabilities_read"}})}, settings_cmd_options(home))
          .replies();
  EXPECT_EQ(cleared.at(0), status(false, false));
  EXPECT_TRUE(std::filesystem::is_directory(settings_folder(home) / "capabilities_read.key"));
  // The one line belongs to the clear, because the failed set before it logged nothing.
  EXPECT_EQ(audit_lines(home).size(), 1u);
}

TEST(IdentityCommands, StatusKeepsItsDeclaredOrderWhileSettingsComeSorted) {
  TempHome home;
  CmdRun run = run_cmd({request("identity_status"), request("app_get_config")}, settings_cmd_options(home));
  ASSERT_EQ(run.texts.size(), 2u);
  // The raw text is compared because parsing into json would sort the keys. Sorted,
  // capabilities_read would come before cmdcenter.
  EXPECT_EQ(run.texts[0], R"({"ok":{"cmdcenter":false,"capabilities_read":false}})");
  EXPECT_EQ(run.texts[1].rfind(R"({"ok":{"apiBaseUrl":)", 0), 0u) << run.texts[1];
  // The closing braces are part of the search, so theme must be the very last key of the reply.
  EXPECT_NE(run.texts[1].find(R"("tenantId":"default","theme":"dark"}})"), std::string::npos) << run.texts[1];
}

}  // namespace
}  // namespace orvik::test
