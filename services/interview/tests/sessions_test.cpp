// The open interviews: how long one nobody uses is kept, on a clock the
// test moves, and the command line that sets it; and their files in a
// state folder, removed when they are forgotten.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <variant>
#include <vector>

#include "service/options.h"
#include "service/sessions.h"
#include "support/temp_dir.h"

namespace orvik::interview {
namespace {

using namespace std::chrono_literals;

struct FakeClock {
  SessionStore::Clock::time_point now = SessionStore::Clock::time_point{} + 1000h;
};

TEST(Sessions, OneUnusedForLongerThanTheIdleBoundIsForgottenAndFreesItsPlace) {
  FakeClock clock;
  SessionStore store(2, 30min, nullptr, [&clock] { return clock.now; });
  const std::string kept = store.create("Velka")->id;
  const std::string left = store.create("Tovan")->id;
  EXPECT_EQ(store.create("Brisna"), nullptr) << "both places are taken";

  clock.now += 20min;
  ASSERT_NE(store.find(kept), nullptr) << "used again";
  clock.now += 20min;  // the other one now idle for 40 minutes
  EXPECT_NE(store.find(kept), nullptr) << "used 20 minutes ago";
  EXPECT_EQ(store.find(left), nullptr) << "idle past the bound";
  EXPECT_NE(store.create("Brisna"), nullptr) << "its place is free again";

  clock.now += 30min;
  EXPECT_NE(store.find(kept), nullptr) << "idle exactly as long as the bound is still kept";
  clock.now += 31min;
  EXPECT_EQ(store.find(kept), nullptr);
}

TEST(Sessions, TheIdleBoundIsASettingOfTheServiceWithADefaultOfTwoHours) {
  struct Case {
    std::vector<std::string> flags;
    std::chrono::minutes idle;  // expected, when `refused` is empty
    std::string refused;
  };
  const std::string range = "--session-idle-minutes needs a number from 1 to 10080";
  const std::vector<Case> cases = {
      {{}, 120min, ""},
      {{"--session-idle-minutes", "15"}, 15min, ""},
      {{"--session-idle-minutes", "10080"}, 10080min, ""},
      {{"--session-idle-minutes", "0"}, {}, range},
      {{"--session-idle-minutes", "10081"}, {}, range},
      {{"--session-idle-minutes", "1.5"}, {}, range},
      {{"--session-idle-minutes"}, {}, "missing value after --session-idle-minutes"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"orvik-interview-service", "--key", "iv-test-key-0123456789"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    auto parsed = parse_options(static_cast<int>(argv.size()), argv.data());
    const std::string shown = c.flags.empty() ? "(none)" : c.flags.back();
    if (c.refused.empty()) {
      ASSERT_TRUE(std::holds_alternative<ServiceOptions>(parsed)) << shown << ": " << std::get<std::string>(parsed);
      EXPECT_EQ(std::get<ServiceOptions>(parsed).session_idle, c.idle) << shown;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << shown;
      EXPECT_EQ(std::get<std::string>(parsed), c.refused) << shown;
    }
  }
}

}  // namespace
}  // namespace orvik::interview

namespace orvik::interview {
namespace {

// Until what was asked of the writer before now is on disk: it takes the
// names in turn, so a later write's end comes after.
void written(FolderWriter& writer) {
  std::promise<void> done;
  writer.write("ivs_" + std::string(32, 'f') + ".json", "{}", [&done] { done.set_value(); });
  done.get_future().wait();
}

TEST(SessionsKept, AnInterviewForgottenForIdlenessLeavesNoFileAndOneKeptTooLongAgoIsNotReadBack) {
  test::TempDir top("orvik-iv-sessions");
  auto folder = StateFolder::open(top.path() / "state");
  ASSERT_TRUE(folder.ok()) << folder.error();
  FolderWriter writer(*folder, [](const std::string& line) { ADD_FAILURE() << line; });
  FakeClock clock;
  WallClock::time_point wall = WallClock::now();
  SessionStore store(
      3, 30min, &writer, [&clock] { return clock.now; }, [&wall] { return wall; });
  auto file_of = [&](const std::string& id) { return top.path() / "state" / session_file_name(id); };

  std::shared_ptr<Session> idle = store.create("Velka");
  std::shared_ptr<Session> used = store.create("Tovan");
  for (const auto& session : {idle, used}) {
    std::lock_guard lock(session->mutex);
    session->interviewer.open();
    store.keep(*session, nullptr);
  }
  written(writer);
  EXPECT_TRUE(std::filesystem::exists(file_of(idle->id)));
  clock.now += 20min;
  wall += 20min;
  ASSERT_NE(store.find(used->id), nullptr);
  clock.now += 20min;
  wall += 20min;
  EXPECT_EQ(store.find(idle->id), nullptr);
  {
    // what a request still under way would write of it: nothing any more
    std::lock_guard lock(idle->mutex);
    store.keep(*idle, nullptr);
  }
  written(writer);
  EXPECT_FALSE(std::filesystem::exists(file_of(idle->id)));
  EXPECT_TRUE(std::filesystem::exists(file_of(used->id)));

  // Read back after a restart: the idle time counts from when each was kept.
  SessionStore after(
      3, 30min, &writer, [&clock] { return clock.now; }, [&wall] { return wall; });
  Interviewer fresh("Brisna");
  fresh.open();
  const std::string long_ago = "ivs_" + std::string(32, 'a');
  const std::string nearly = "ivs_" + std::string(32, 'b');
  const std::string lately = "ivs_" + std::string(32, 'c');
  after.restore({{long_ago, wall - 31min, fresh}, {nearly, wall - 29min, fresh}, {lately, wall - 1min, fresh}},
                [](const std::string& line) { ADD_FAILURE() << line; });
  clock.now += 2min;
  EXPECT_EQ(after.find(long_ago), nullptr);
  EXPECT_EQ(after.find(nearly), nullptr) << "29 minutes idle before, 31 now";
  EXPECT_NE(after.find(lately), nullptr);
}

}  // namespace
}  // namespace orvik::interview
