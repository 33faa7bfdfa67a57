// The console's speech websockets against the project's own interview
// service, both real programs: orvik-cmd on one side, orvik-interview-service
// on a loopback port on the other, an English sentence spoken by espeak-ng
// streamed in as the page streams the microphone.
#include <gtest/gtest.h>

#include <cmath>

#include "core/base64.h"
#include "support/service_process.h"
#include "support/speech_fixtures.h"
#include "unit/speech/speech_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// Recognition under a sanitizer takes its time; the model loads on first use.
constexpr std::chrono::seconds kRecognitionBound{180};

class SpeechWithService : public ::testing::Test {
 protected:
  // Without a key, or with another one than the service's.
  std::unique_ptr<CmdSession> console(std::optional<std::string> key = std::string(kServiceKey)) {
    std::map<std::string, std::string> env{{"ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS", std::to_string(service_.port())}};
    if (key) env["ORVIK_DESKTOP_TEST_KEY"] = *key;
    CmdOptions options = settings_cmd_options(home_, env);
    options.flags = {"--linger", "60"};
    auto session = std::make_unique<CmdSession>(options);
    json set = session->call(set_base("http://127.0.0.1:" + std::to_string(service_.port())));
    EXPECT_TRUE(set.contains("ok")) << set;
    return session;
  }

  static bool wait_long(const CmdSession& console, std::uint64_t handle, const std::string& event) {
    return console.wait_for(
        [&](const std::vector<json>& lines) {
          return count_event(frames_of(lines, "iv-asr-frame", handle), event) > 0;
        },
        kRecognitionBound);
  }

  void TearDown() override { EXPECT_EQ(service_.terminate(), 0) << service_.error_output(); }

  ServiceProcess service_;
  TempHome home_;
};

// The page's road: start, 200 ms frames of 16 kHz PCM16, stop; partial
// texts come while the audio goes in, then the final one with the words.
TEST_F(SpeechWithService, SpokenWordsComeBackAsPartialsThenTheFinalText) {
  auto session = console();
  ASSERT_EQ(session->call(asr_start({{"persona", {{"bot_name", "Velka"}}}})), ok(1));
  const std::string pcm = sentence_pcm16();
  ASSERT_GT(pcm.size(), 32000u) << "the fixture is built with the service";
  for (std::size_t at = 0; at < pcm.size(); at += 6400)
    ASSERT_EQ(session->call(asr_audio(1, base64_encode(pcm.substr(at, 6400)))), ok(true));
  ASSERT_EQ(session->call(asr_stop(1)), ok(true));
  ASSERT_TRUE(wait_long(*session, 1, "asr.final"));
  EXPECT_EQ(session->call(asr_close(1)), ok(true));
  ASSERT_TRUE(wait_event(*session, "iv-asr-frame", 1, "asr.disconnected"));

  std::vector<std::string> order;
  std::string final_text;
  for (const json& f : frames_of(session->lines(), "iv-asr-frame", 1)) {
    std::string event = f["event"];
    if (event == "asr.final") final_text = f["data"].value("text", "");
    if (order.empty() || order.back() != event) order.push_back(event);  // runs of partials as one
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"asr.ready", "asr.started", "asr.partial", "asr.final", "asr.disconnected"}));
  EXPECT_TRUE(has_key_words(final_text)) << final_text;
}

// The duplex channel greets in speech: "chat" sentences with "audio" of
// them at 24 kHz that is not silence, then "chat_ended".
TEST_F(SpeechWithService, TheDuplexChannelAnswersInSpeech) {
  auto session = console();
  ASSERT_EQ(session->call(asr_start({{"channel", "seeduplex"}, {"persona", {{"bot_name", "Brisna"}}}})), ok(1));
  ASSERT_TRUE(wait_long(*session, 1, "asr.chat_ended"));
  EXPECT_EQ(session->call(asr_close(1)), ok(true));
  ASSERT_TRUE(wait_event(*session, "iv-asr-frame", 1, "asr.disconnected"));

  std::string said;
  double energy = 0;
  std::size_t samples = 0;
  for (const json& f : frames_of(session->lines(), "iv-asr-frame", 1)) {
    if (f["event"] == "asr.chat") said += f["data"].value("text", "");
    if (f["event"] != "asr.audio") continue;
    EXPECT_EQ(f["data"]["rate"], 24000);
    auto pcm = base64_decode(f["data"].value("b64", ""));
    ASSERT_TRUE(pcm) << "audio as standard base64";
    for (std::size_t i = 0; i + 1 < pcm->size(); i += 2) {
      auto v = static_cast<std::int16_t>(static_cast<unsigned char>((*pcm)[i]) |
                                         static_cast<unsigned char>((*pcm)[i + 1]) << 8);
      energy += static_cast<double>(v) * v;
      ++samples;
    }
  }
  EXPECT_NE(said.find("Brisna"), std::string::npos) << said;
  EXPECT_GT(samples / 24000.0, 1.0) << "seconds of speech";
  ASSERT_GT(samples, 0u);
  EXPECT_GT(std::sqrt(energy / samples) / 32768.0, 0.02) << "not silence";
}

// The key travels in the query; the service refuses a missing or wrong one
// at the handshake, and the start says so.
TEST_F(SpeechWithService, KeysTheServiceRefuses) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "OFFLINE: asr ws 连接失败: HTTP 401 Unauthorized"},
      {"some-other-key-000", "OFFLINE: asr ws 连接失败: HTTP 403 Forbidden"},
  };
  for (const auto& [key, error] : cases) {
    auto session = console(key);
    EXPECT_EQ(session->call(asr_start()), err(error)) << key.value_or("no key");
  }
}

}  // namespace
}  // namespace orvik::test
