/*
 * Builds an updater from three configurations and compares the outcome with an expected error
 * text, where an empty text stands for success. An empty endpoint list is refused, and so is a
 * two-part version such as 0.6.
 */
#include <gtest/gtest.h>

#include "support/app_version.h"
#include "update/updater.h"

namespace orvik {
namespace {

TEST(UpdaterSetup, NeedsEndpointsAndASemanticRunningVersion) {
  struct Case {
    std::vector<std::string> endpoints;
    std::string running;
    std::string error;  // "" when it builds
  };
  const Case cases[] = {
      {{"https://u.test/desktop/latest.json"}, test::kAppVersion, ""},
      {{}, test::kAppVersion, "no update endpoints are configured"},
      {{"https://u.test/desktop/latest.json"}, "0.6", "the running version is not a semantic version"},
  };
  for (const auto& c : cases) {
    auto updater = build_updater(UpdaterConfig{c.endpoints, "key", {}, {}}, c.running);
    EXPECT_EQ(updater.ok() ? "" : updater.error(), c.error) << c.running;
  }
}

}  // namespace
}  // namespace orvik
