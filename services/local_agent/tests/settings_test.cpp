/*
 * Checks how settings_from_env() turns environment variables into either an AgentSettings or an
 * error message. The real process environment is never touched: settings_of() publishes a map
 * through the file-wide pointer current, lookup() answers from it, and the pointer is cleared
 * again. The first test walks a table of accepted and refused inputs, the second pins the exact
 * values of defaults and parsed lists.
 */
#include "local_agent/agent_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace orvik::agent {
namespace {

std::map<std::string, std::string>* current = nullptr;

// Returns nullptr for an absent name, as getenv does, so a variable that is unset stays distinct
// from one set to an empty string.
const char* lookup(const char* name) {
  auto it = current->find(name);
  return it == current->end() ? nullptr : it->second.c_str();
}

// Takes env by value so that the map, and the c_str() pointers handed out from it, live until
// parsing is over. As current is shared, calls must not overlap.
std::variant<AgentSettings, std::string> settings_of(std::map<std::string, std::string> env) {
  current = &env;
  auto result = settings_from_env(&lookup);
  current = nullptr;
  return result;
}

const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST(AgentSettings, ReadsTheEnvironmentAndRefusesWhatIsWrong) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* problem;  // part of the message, nullptr when accepted
  };
  const Case cases[] = {
      {"the console's start", {{"YASKEL_PORT", "8860"}, {"YASKEL_LOCAL_TOKEN", kToken}}, nullptr},
      {"port 0 for tests", {{"YASKEL_PORT", "0"}, {"YASKEL_LOCAL_TOKEN", kToken}}, nullptr},
      {"no token", {{"YASKEL_PORT", "8860"}}, "YASKEL_LOCAL_TOKEN is not set"},
      {"empty token", {{"YASKEL_LOCAL_TOKEN", ""}}, "YASKEL_LOCAL_TOKEN is not set"},
      {"short token", {{"YASKEL_LOCAL_TOKEN", "abc"}}, "16 to 512"},
      {"token with a blank", {{"YASKEL_LOCAL_TOKEN", "0123456789 abcdef0123"}}, "visible ASCII"},
      {"port out of range", {{"YASKEL_PORT", "65536"}, {"YASKEL_LOCAL_TOKEN", kToken}}, "YASKEL_PORT"},
      {"port not a number", {{"YASKEL_PORT", "88x"}, {"YASKEL_LOCAL_TOKEN", kToken}}, "YASKEL_PORT"},
      {"preview origin",
       {{"YASKEL_LOCAL_TOKEN", kToken}, {"YASKEL_ALLOWED_ORIGINS", "http://127.0.0.1:5297"}},
       nullptr},
      {"wildcard origin",
       {{"YASKEL_LOCAL_TOKEN", kToken}, {"YASKEL_ALLOWED_ORIGINS", "*"}},
       "not an http or https origin"},
      {"origin with a path",
       {{"YASKEL_LOCAL_TOKEN", kToken}, {"YASKEL_ALLOWED_ORIGINS", "http://a.test/x"}},
       "not an http"},
      {"step time zero", {{"YASKEL_LOCAL_TOKEN", kToken}, {"YASKEL_STEP_MS", "0"}}, "YASKEL_STEP_MS"},
      {"the console's lifeline", {{"YASKEL_LOCAL_TOKEN", kToken}, {"YASKEL_LIFELINE_FD", "3"}}, nullptr},
      {"lifeline not a number", {{"YASKEL_LOCAL_TOKEN", kToken}, {"YASKEL_LIFELINE_FD", "pipe"}}, "YASKEL_LIFELINE_FD"},
      {"negative lifeline", {{"YASKEL_LOCAL_TOKEN", kToken}, {"YASKEL_LIFELINE_FD", "-1"}}, "YASKEL_LIFELINE_FD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = settings_of(c.env);
    if (c.problem == nullptr) {
      // The streamed message is only evaluated when the assertion fails, which is when the variant
      // holds the string.
      ASSERT_TRUE(std::holds_alternative<AgentSettings>(result)) << std::get<std::string>(result);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result));
      const std::string& message = std::get<std::string>(result);
      EXPECT_NE(message.find(c.problem), std::string::npos) << message;
      // A refusal must not quote the token, for example when only the port is wrong.
      EXPECT_EQ(message.find(kToken), std::string::npos);
    }
  }
}

TEST(AgentSettings, DefaultsToPort8860AndGrantsTheAppOriginFirst) {
  // The blanks around both origins and the comma must be gone from the parsed list, while the
  // order given is kept behind the built-in origin.
  auto result = settings_of(
      {{"YASKEL_LOCAL_TOKEN", kToken}, {"YASKEL_ALLOWED_ORIGINS", " http://localhost:5297 , https://a.test "}});
  // std::get throws if the settings were refused, so the test fails here and does not go on with a
  // missing value.
  const auto& settings = std::get<AgentSettings>(result);
  EXPECT_EQ(settings.port, 8860);
  EXPECT_EQ(settings.origins,
            (std::vector<std::string>{"orvik://localhost", "http://localhost:5297", "https://a.test"}));
  EXPECT_EQ(settings.tick.count(), 300);
  EXPECT_EQ(settings.lifeline, std::nullopt);
  EXPECT_EQ(
      std::get<AgentSettings>(settings_of({{"YASKEL_LOCAL_TOKEN", kToken}, {"YASKEL_LIFELINE_FD", "3"}})).lifeline, 3);
}

}  // namespace
}  // namespace orvik::agent
