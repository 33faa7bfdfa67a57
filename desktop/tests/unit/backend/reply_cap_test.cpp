// A backend whose reply body runs on far past the reply cap, through
// orvik-cmd: each family that reads a body whole stops at the cap with one
// clear text, hangs up at once, and the runner's memory stays near the cap.
#include <gtest/gtest.h>

#include <fstream>

#include "support/cmd_session.h"
#include "support/loopback_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kCap = 64 * kMiB;
// Five times the cap, so that a reader without one shows it.
constexpr std::size_t kFlood = 5 * kCap;
// What the loopback's socket buffers and one piece in flight may add.
constexpr std::size_t kInFlight = 16 * kMiB;

const std::string kTooLarge = "RUNTIME: 回复超过 64MiB 上限，已中止接收";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPlainBuild = false;  // shadow memory and quarantine weigh in
#else
constexpr bool kPlainBuild = true;
#endif

// A field of /proc/{pid}/status in bytes ("VmRSS", "VmHWM").
std::size_t memory_of(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  ADD_FAILURE() << field << " not in the status of " << pid;
  return 0;
}

// Without a length the body runs until the close; `length` announces one.
Answer flood(int status, const std::string& length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Internal Server Error") +
                     "\r\nContent-Type: application/json\r\n";
  if (!length.empty()) head += "Content-Length: " + length + "\r\n";
  return Answer::raw(head + "\r\n").then_flood(kMiB, kFlood).then_stall();
}

TEST(ReplyCap, AnEndlessBodyStopsAtTheCapWithOneTextAndAHangUp) {
  struct Row {
    std::string name;
    std::string path;
    int status;
    std::string length;
    json (*call)(const LoopbackEnv& env);
  };
  const Row rows[] = {
      {"interview_api", "/api/v1/interview/x", 200, "",
       [](const LoopbackEnv&) {
         return request("interview_api", {{"method", "GET"}, {"path", "/x"}});
       }},
      {"interview_api failure body", "/api/v1/interview/y", 500, "",
       [](const LoopbackEnv&) {
         return request("interview_api", {{"method", "GET"}, {"path", "/y"}});
       }},
      {"interview_api announcing an exabyte", "/api/v1/interview/z", 200, "999999999999999999",
       [](const LoopbackEnv&) {
         return request("interview_api", {{"method", "GET"}, {"path", "/z"}});
       }},
      {"run_detail", "/api/v1/runs/r-1", 200, "",
       [](const LoopbackEnv& env) {
         return request("run_detail", {{"baseUrl", env.backend.base_url()}, {"tenantId", "t1"}, {"runKey", "r-1"}});
       }},
      {"neural_get_snapshot", "/api/v1/neural/snapshot", 200, "",
       [](const LoopbackEnv& env) {
         return request("neural_get_snapshot", {{"baseUrl", env.backend.base_url()}, {"tenantId", "t1"}});
       }},
  };
  for (const Row& row : rows) {
    LoopbackEnv env;
    env.backend.on(row.path, flood(row.status, row.length));
    // A runner of its own per row: its high-water mark is this call's.
    CmdSession session(env.options(true, {"--linger", "0"}));
    ASSERT_TRUE(
        session.call(request("app_set_config", {{"patch", {{"apiBaseUrl", env.backend.base_url()}}}})).contains("ok"))
        << row.name;
    const std::size_t before = memory_of(session.pid(), "VmRSS");

    EXPECT_EQ(session.call(row.call(env), std::chrono::seconds(60)), json({{"err", kTooLarge}})) << row.name;
    ASSERT_TRUE(env.backend.wait_hangups(1)) << row.name;
    const auto flooded = env.backend.flooded_before_hangup();
    EXPECT_EQ(flooded.size(), 1u) << row.name << ": the hang-up came mid-flood";
    for (std::size_t sent : flooded) EXPECT_LE(sent, kCap + kInFlight) << row.name;
    if (kPlainBuild) {
      const std::size_t peak = memory_of(session.pid(), "VmHWM");
      EXPECT_LT(peak, before + 3 * kCap) << row.name << ": " << peak / kMiB << " MiB at most, " << before / kMiB
                                         << " MiB before";
    }
  }
}

}  // namespace
}  // namespace orvik::test
