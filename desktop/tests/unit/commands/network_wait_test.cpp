// A backend that accepts and never answers holds no command worker: while
// as many calls as there are workers (and as many stream connects) wait on
// it, an unrelated call to a healthy backend answers at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/cmd_session.h"
#include "unit/tasks/backend_fixture.h"

namespace orvik::test {
namespace {

using nlohmann::json;

TEST(NetworkWaits, AStalledBackendHoldsNoCommandWorker) {
  BackendFixture fx;
  fx.backend.on("/api/v1/runs/stalled", Answer::raw("").then_stall());
  fx.backend.on("/api/v1/neural/events", Answer::raw("").then_stall());
  fx.backend.on("/api/v1/runs/healthy", Answer::json(200, {{"status", "done"}}));
  CmdSession session(fx.options());
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  constexpr int kStalledIds = 1000;
  for (unsigned i = 0; i < workers; ++i) {
    json stalled = request("run_detail", {{"baseUrl", fx.base()}, {"tenantId", "t1"}, {"runKey", "stalled"}});
    stalled["id"] = kStalledIds + static_cast<int>(i);
    session.send(stalled);
    json connect = request("neural_connect_events", {{"baseUrl", fx.base()}, {"tenantId", "t1"}});
    connect["id"] = kStalledIds + static_cast<int>(workers + i);
    session.send(connect);
  }
  ASSERT_TRUE(fx.backend.wait_requests(2 * workers)) << "the waiting calls did not all reach the backend";

  json reply = session.call(request("run_detail", {{"baseUrl", fx.base()}, {"tenantId", "t1"}, {"runKey", "healthy"}}));
  EXPECT_EQ(reply, json({{"ok", {{"status", "done"}}}}));
  for (const json& line : session.lines())
    EXPECT_LT(line.value("id", 0), kStalledIds) << "a stalled call answered first: " << line;
  fx.backend.release();
}

}  // namespace
}  // namespace orvik::test
