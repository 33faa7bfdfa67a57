// Start and end of the agent process: its settings, its private folder, its
// lifeline, the console's fixed port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "agent_client.h"
#include "support/agent_ports_lock.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> private_folders(const fs::path& temp) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(temp)) {
    if (entry.path().filename().string().rfind("yaskel-server-", 0) == 0) found.push_back(entry.path());
  }
  return found;
}

TEST(AgentLifecycle, RefusesToStartWithSettingsItCannotUse) {
  struct Case {
    AgentEnv env;
    const char* message;
  };
  const Case cases[] = {
      {{{"YASKEL_LOCAL_TOKEN", ""}}, "YASKEL_LOCAL_TOKEN is not set"},
      {{{"YASKEL_LOCAL_TOKEN", "short"}}, "16 to 512"},
      {{{"YASKEL_PORT", "http"}}, "YASKEL_PORT"},
      {{{"YASKEL_LIFELINE_FD", "0"}}, "YASKEL_LIFELINE_FD 0 is not an open pipe"},
      {{{"YASKEL_LIFELINE_FD", "77"}}, "YASKEL_LIFELINE_FD 77 is not an open pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    AgentProcess agent(c.env);
    EXPECT_FALSE(agent.started());
    EXPECT_EQ(agent.wait_exit(), 2);
    EXPECT_NE(agent.error_output().find(c.message), std::string::npos) << agent.error_output();
    EXPECT_TRUE(private_folders(agent.temp_folder()).empty());
  }
}

TEST(AgentLifecycle, EndsOnTermRemovingItsFolderAndSweepsFoldersOfKilledAgents) {
  AgentProcess agent;
  ASSERT_TRUE(agent.started()) << agent.error_output();
  EXPECT_EQ(agent.start_line().find(kTestToken), std::string::npos);
  auto folders = private_folders(agent.temp_folder());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(agent.terminate(), 0);
  EXPECT_TRUE(private_folders(agent.temp_folder()).empty());
  EXPECT_EQ(agent.error_output().find(kTestToken), std::string::npos);

  // a folder left by an agent that was killed (its process is gone) goes at the next start
  AgentProcess killed;
  ASSERT_TRUE(killed.started());
  fs::path left = private_folders(killed.temp_folder()).at(0);
  std::ofstream(left / "leftover.md") << "x";
  ::kill(-killed.pid(), SIGKILL);
  killed.wait_exit();
  ASSERT_TRUE(fs::exists(left));
  fs::path alive_looking = killed.temp_folder() / ("yaskel-server-" + std::to_string(::getpid()) + "-keepme");
  fs::create_directory(alive_looking);
  AgentProcess next(AgentEnv{{"TMPDIR", killed.temp_folder().string()}});
  ASSERT_TRUE(next.started());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(alive_looking));  // its process (this test) still runs
}

TEST(AgentLifecycle, StopsWithItsWorkerOnceItsLifelineEnds) {
  int lifeline[2];
  ASSERT_EQ(::pipe2(lifeline, O_CLOEXEC), 0);
  AgentProcess agent(AgentEnv{{"YASKEL_LIFELINE_FD", "3"}, {"YASKEL_STEP_MS", "300"}}, lifeline[0]);
  ::close(lifeline[0]);
  ASSERT_TRUE(agent.started()) << agent.error_output();
  ::write(lifeline[1], "x", 1);  // what comes down the lifeline is no end
  PlanReader plan(agent, "写周报，做统计表");
  plan.until([](const nlohmann::json& frame) { return frame.value("method", "") == "tool.started"; });
  std::vector<pid_t> workers = agent.children();
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_EQ(http_request(agent.port(), "GET", "/healthz").status, 200);

  ::close(lifeline[1]);  // the starter has gone
  // Ended by itself (bounded for a loaded machine), its worker with it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!agent.ended() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(agent.ended()) << "the agent outlived its lifeline";
  EXPECT_FALSE(process_exists(workers[0])) << "its worker outlived it";
  EXPECT_EQ(agent.wait_exit(), 0);
  EXPECT_TRUE(private_folders(agent.temp_folder()).empty());
}

TEST(AgentLifecycle, ListensOn8860AsTheConsoleStartsIt) {
  AgentPortsLock lock;
  AgentProcess agent(AgentEnv{{"YASKEL_PORT", ""}});  // unset: the console's port
  ASSERT_TRUE(agent.started()) << agent.error_output();
  EXPECT_EQ(agent.port(), 8860);
  EXPECT_EQ(http_request(8860, "GET", "/healthz").status, 200);
  // a second agent cannot take the same port and says so
  AgentProcess second(AgentEnv{{"YASKEL_PORT", "8860"}});
  EXPECT_FALSE(second.started());
  EXPECT_EQ(second.wait_exit(), 3);
  EXPECT_NE(second.error_output().find("127.0.0.1:8860"), std::string::npos) << second.error_output();
}

}  // namespace
}  // namespace orvik::test
