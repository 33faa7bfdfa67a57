// Appending to the audit log: the entry, its time stamp, and whole lines
// under concurrent writers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "settings/audit.h"
#include "settings/audit_time.h"
#include "settings/bridge_state.h"
#include "startup/build_context.h"
#include "startup/setup_steps.h"
#include "support/settings_env.h"
#include "tools/headless_desktop.h"

namespace orvik::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// These tests cover audit writing from inside the process: the time stamp text, write_audit
// through a full App, and append_audit_line called by many threads on one file. The stamp cuts to
// milliseconds instead of rounding, so 5042900 microseconds give "5.042Z", and times before the
// epoch give an empty text. write_audit takes its target from the audit path in the bridge state,
// which one test redirects to a missing folder.
TEST(AuditTimestamp, SecondsPointThreeDigitMillisZ) {
  struct Case {
    system_clock::time_point at;
    std::string text;
  };
  const std::vector<Case> cases = {
      {system_clock::time_point{} + std::chrono::microseconds(5042900), "5.042Z"},
      {system_clock::time_point{}, "0.000Z"},
      {system_clock::time_point{} + milliseconds(1766102400007), "1766102400.007Z"},
      {system_clock::time_point{} - milliseconds(1), ""},
      {system_clock::time_point{} - std::chrono::hours(24 * 365), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(audit_timestamp(c.at), c.text);
}

TEST(AuditWriter, WriteAuditAppendsARedactedEntryAndNeverFails) {
  TempHome home;
  // The environment must point at the temporary home before the App's shared states are built,
  // since the log is later looked for there.
  ScopedSettingsEnv env(home);
  HeadlessDesktop desktop([](const json&) {}, std::nullopt, std::nullopt);
  Runtime runtime;
  App app(app_context(), desktop, runtime, make_shared_states(app_context()));

  auto before = system_clock::now();
  write_audit(app, "authz", "Bearer abcdefgh");
  write_audit(app, "intent", "任务已提交");
  auto lines = audit_lines(home);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["kind"], "authz");
  EXPECT_EQ(lines[0]["summary"], "***");
  EXPECT_EQ(lines[1]["summary"], "任务已提交");
  // The three fields are at, kind and summary.
  EXPECT_EQ(lines[1].size(), 3u);
  // stod stops at the trailing Z, which leaves the seconds with their fraction.
  double at = std::stod(lines[1]["at"].get<std::string>());
  // The 60 seconds of slack keep a slow machine from failing the test.
  EXPECT_NEAR(at, std::chrono::duration<double>(before.time_since_epoch()).count(), 60.0);
  EXPECT_TRUE(read_text(audit_file(home)).find("{\"at\":\"") == 0) << "compact, keys in ascending order";
  struct stat st {};
  ASSERT_EQ(::stat(audit_file(home).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A missing folder drops the entry silently.
  bridge_state(app).audit_path.set(home.root() / "no-such-folder" / "audit.jsonl");
  // The call has to return normally, and the folder must not be created as a side effect.
  write_audit(app, "error", "dropped");
  EXPECT_FALSE(std::filesystem::exists(home.root() / "no-such-folder"));
}

TEST(AuditWriter, ConcurrentAppendsLeaveOnlyWholeLines) {
  TempHome home;
  const auto path = home.root() / "audit.jsonl";
  constexpr int kThreads = 16;
  constexpr int kLines = 200;
  // 15 times 290 is 4350 characters, more than a 4096-byte page.
  const json pad(15, std::string(290, 'x'));  // lines past one page
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // The note grows from 0 to 6 characters and starts again, so line lengths differ and a
      // misplaced write would not fall on a line boundary.
      for (int i = 0; i < kLines; ++i)
        append_audit_line(
            path, json{{"kind", "intent"}, {"t", t}, {"i", i}, {"pad", pad}, {"note", std::string(i % 7, '#')}});
    });
  for (auto& thread : threads) thread.join();
  std::vector<int> seen(kThreads, 0);
  std::size_t count = 0;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text); ++count) {
    // With exceptions off, a torn line yields a discarded value that can be reported with its
    // number.
    json line = json::parse(text, nullptr, false);
    ASSERT_FALSE(line.is_discarded()) << "line " << count;
    int t = line["t"].get<int>();
    EXPECT_EQ(line["i"].get<int>(), seen[t]++) << "one thread's lines keep their order";
  }
  // 16 threads times 200 lines must give 3200, so no line is lost or split.
  EXPECT_EQ(count, static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace orvik::test
