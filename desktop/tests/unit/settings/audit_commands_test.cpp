// audit_append and audit_read_tail through orvik-cmd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "support/settings_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// These tests feed audit_append and audit_read_tail through orvik-cmd and compare the replies with
// the log file in a temporary home. Appending is checked for the accepted kinds, for redaction and
// for whole lines when several processes write at once. Reading is checked against a hand-written
// file with damaged lines. The last part of the path is also replaced by a FIFO or a device link,
// where commands must still answer.
json append(json entry) { return request("audit_append", {{"entry", std::move(entry)}}); }
// A null count is left out of the arguments rather than sent as null, which exercises the
// command's default of 50 lines.
json tail(json n) { return request("audit_read_tail", n.is_null() ? json::object() : json{{"n", n}}); }

// The kind must be a string that matches one of five names exactly, in an entry that is an object:
// "Authz", 3 and an array holding a valid entry are refused.
TEST(AuditCommands, AppendChecksTheKindAndWritesTheEntryRedacted) {
  struct Case {
    json entry;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {{{"kind", "authz"}}, true},
      {{{"kind", "error"}, {"summary", "x"}}, true},
      {{{"kind", "intent"}}, true},
      {{{"kind", "api_summary"}}, true},
      {{{"kind", "verification"}, {"digest", "ab"}}, true},
      {{{"kind", "Authz"}}, false},
      {{{"kind", "other"}}, false},
      {{{"kind", 3}}, false},
      {{{"summary", "no kind"}}, false},
      {json::array({{{"kind", "authz"}}}), false},
      {"authz", false},
      {nullptr, false},
  };
  TempHome home;
  std::vector<json> requests;
  for (const auto& c : cases) requests.push_back(append(c.entry));
  auto replies = run_cmd(requests, settings_cmd_options(home)).replies();
  ASSERT_EQ(replies.size(), cases.size());
  std::vector<json> written;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].accepted) {
      EXPECT_EQ(replies[i], json({{"ok", nullptr}})) << cases[i].entry;
      // Accepted entries collect in request order, so the final comparison also proves that
      // refused ones left no line.
      written.push_back(cases[i].entry);
    } else {
      EXPECT_EQ(replies[i], json({{"err", "ARGS_INVALID: audit kind 非法"}})) << cases[i].entry;
    }
  }
  EXPECT_EQ(audit_lines(home), written) << "no time stamp added, nothing else changed";
}

// Masking by name replaces the whole value whatever its type: an object under "monkey", a null
// under "Authorization" and an array under "tokens" all become "***". A string is masked for its
// content too, yet the short "Bearer x" stays as it is.
TEST(AuditCommands, PageEntriesAreRedactedOnTheWayToTheFile) {
  TempHome home;
  json many = json::array();
  // 25 items go past the limit of 20, so the last five must be missing from the written list.
  for (int i = 0; i < 25; ++i) many.push_back("item" + std::to_string(i));
  json entry = {{"kind", "verification"}, {"apiKey", "abc"}, {"monkey", {{"nested", 1}}},    {"Authorization", nullptr},
                {"tokens", {"a", "b"}},   {"list", many},    {"note", "Bearer abcdefghijk"}, {"short", "Bearer x"}};
  auto replies = run_cmd({append(entry)}, settings_cmd_options(home)).replies();
  ASSERT_EQ(replies.at(0), json({{"ok", nullptr}}));
  auto lines = audit_lines(home);
  ASSERT_EQ(lines.size(), 1u);
  json expected = entry;
  expected["apiKey"] = expected["monkey"] = expected["Authorization"] = expected["tokens"] = "***";
  expected["note"] = "***";
  expected["list"] = json::array();
  for (int i = 0; i < 20; ++i) expected["list"].push_back("item" + std::to_string(i));
  EXPECT_EQ(lines[0], expected);
  // The raw text is searched as well, so the secret cannot remain in some other part of the line.
  EXPECT_EQ(read_text(audit_file(home)).find("abcdefghijk"), std::string::npos);
}

TEST(AuditCommands, ReadTailCountsLinesFromTheEndAndSkipsDamagedOnes) {
  TempHome home;
  // No file yet: always an empty array.
  auto none = run_cmd({tail(nullptr), tail(5)}, settings_cmd_options(home)).replies();
  EXPECT_EQ(none.at(0), json({{"ok", json::array()}}));
  EXPECT_EQ(none.at(1), json({{"ok", json::array()}}));

  std::string text;
  for (int i = 0; i < 600; ++i) {
    if (i == 580 || i == 590) {
      text += "{not json\r\n";
    } else if (i == 585) {
      text += "\n";
    } else {
      text += json{{"i", i}}.dump() + (i % 2 ? "\r\n" : "\n");
    }
  }
  // The unterminated last line still counts, which makes 601 lines in total.
  text += "[\"last without line feed\"]";
  write_text(audit_file(home), text);

  auto replies = run_cmd({tail(nullptr), tail(0), tail(3), tail(10000), tail(-1), tail(2.5), tail("3")},
                         settings_cmd_options(home))
                     .replies();
  ASSERT_EQ(replies.size(), 7u);
  const json& last50 = replies[0]["ok"];
  // Lines are counted before damaged ones are dropped, so a tail may return fewer entries than
  // asked for. The last 50 are 551 to 599 plus the final array; without 580, 585 and 590, 47
  // remain.
  ASSERT_EQ(last50.size(), 47u) << "50 lines minus two damaged and one empty";
  EXPECT_EQ(last50.front(), json({{"i", 551}}));
  EXPECT_EQ(last50.back(), json::array({"last without line feed"}));
  EXPECT_EQ(replies[1]["ok"], json::array());
  EXPECT_EQ(replies[2]["ok"], json::array({{{"i", 598}}, {{"i", 599}}, json::array({"last without line feed"})}));
  // 10000 is cut to 500 lines: 101 to 599 plus the final array, less the same three.
  EXPECT_EQ(replies[3]["ok"].size(), 497u) << "at most 500 lines, three of them not JSON";
  EXPECT_EQ(replies[3]["ok"].front(), json({{"i", 101}}));
  // A negative, a fractional and a string count are refused as arguments instead of being rounded
  // or converted.
  for (std::size_t i = 4; i < 7; ++i)
    EXPECT_EQ(replies[i]["err"].get<std::string>().rfind("invalid args `n` for command `audit_read_tail`: ", 0), 0u);

  // Not UTF-8: an empty array, never a failure.
  write_text(audit_file(home), "{\"a\":1}\n\xFF\n");
  // The first line is valid JSON by itself, but one bad byte anywhere in the text read empties the
  // whole result.
  EXPECT_EQ(run_cmd({tail(nullptr)}, settings_cmd_options(home)).replies().at(0), json({{"ok", json::array()}}));
}

// The log as a FIFO no one reads or as a link to an endless device: every
// command still answers, the entry that cannot be written is dropped, the
// tail is empty, and what is at the name stays as it was.
TEST(AuditCommands, ALogThatIsNoRegularFileNeverHoldsACommand) {
  namespace fs = std::filesystem;
  // Opening a FIFO for writing normally blocks until a reader comes, and reading /dev/zero never
  // reaches an end, so the two cases catch different ways to hang.
  for (bool fifo : {true, false}) {
    TempHome home;
    // mkfifo and create_symlink do not create parent folders, and no command has run yet to do so.
    fs::create_directories(audit_file(home).parent_path());
    if (fifo) {
      ASSERT_EQ(::mkfifo(audit_file(home).c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", audit_file(home));
    }
    auto replies =
        run_cmd({append({{"kind", "intent"}}), request("app_set_config", {{"patch", {{"theme", "light"}}}}), tail(5)},
                settings_cmd_options(home))
            .replies();
    ASSERT_EQ(replies.size(), 3u) << (fifo ? "FIFO" : "link to /dev/zero");
    EXPECT_EQ(replies[0], json({{"ok", nullptr}}));
    EXPECT_EQ(replies[1]["ok"]["theme"], "light");
    EXPECT_EQ(replies[2], json({{"ok", json::array()}}));
    // symlink_status does not follow the link, so this sees whether the link itself was replaced
    // by a regular file.
    EXPECT_EQ(fs::symlink_status(audit_file(home)).type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
  }
}

TEST(AuditCommands, ManyProcessesAppendingLeaveOnlyWholeLines) {
  TempHome home;
  constexpr int kProcesses = 6;
  constexpr int kLines = 150;
  // Twelve items stay below the 20-item list limit, so the pad must come back unchanged.
  const json pad(12, std::string(290, 'p'));  // each line past one page
  // Each thread drives one orvik-cmd run. The lambda copies p because the loop goes on changing
  // it, while the other captures live until the joins.
  std::vector<std::thread> runners;
  for (int p = 0; p < kProcesses; ++p)
    runners.emplace_back([&, p] {
      std::vector<json> requests;
      for (int i = 0; i < kLines; ++i)
        requests.push_back(append({{"kind", "intent"}, {"p", p}, {"i", i}, {"pad", pad}}));
      run_cmd(requests, settings_cmd_options(home));
    });
  for (auto& runner : runners) runner.join();
  auto lines = audit_lines(home);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kProcesses * kLines));
  // Holds the next expected i for each process. Lines of different processes may interleave, but
  // those of one process must read 0, 1, 2 and so on without a gap.
  std::vector<int> next(kProcesses, 0);
  for (const json& line : lines) {
    ASSERT_TRUE(line.is_object());
    EXPECT_EQ(line["i"].get<int>(), next[line["p"].get<int>()]++);
    EXPECT_EQ(line["pad"], pad);
  }
}

}  // namespace
}  // namespace orvik::test
