// The open interviews: how long one nobody uses is kept, on a clock the
// test moves, and the command line that sets it.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "service/options.h"
#include "service/sessions.h"

namespace orvik::interview {
namespace {

using namespace std::chrono_literals;

struct FakeClock {
  SessionStore::Clock::time_point now = SessionStore::Clock::time_point{} + 1000h;
};

TEST(Sessions, OneUnusedForLongerThanTheIdleBoundIsForgottenAndFreesItsPlace) {
  FakeClock clock;
  SessionStore store(2, 30min, [&clock] { return clock.now; });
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
