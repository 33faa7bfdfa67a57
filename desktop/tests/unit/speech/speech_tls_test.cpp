// TLS of the speech websockets: the peer's chain is checked against the
// system trust store (here with the test authority added through
// SSL_CERT_FILE) and its name against the URL's host.
#include <gtest/gtest.h>

#include "unit/speech/speech_env.h"

namespace orvik::test {
namespace {

// The peers run the same script and differ only in their certificates, so the refusal text tells
// which check failed. Recognition takes its address from the base set in the session, the realtime
// service from the command line, hence two tables of cases.
TEST(SpeechTls, OnlyAPeerTheStoreVouchesForUnderItsOwnNameIsTalkedTo) {
  SpeechEnv env;
  TestCa stranger("somebody else's CA");
  auto script = [](PeerConnection& c) {
    c.accept();
    c.send_text(R"({"type":"ready"})");
    c.read_until_end();
  };
  WsPeer good(script, env.ca.issue({"localhost"}, {"127.0.0.1"}));
  // Carries the same names as the good peer, so only the issuer can make the check fail.
  WsPeer untrusted(script, stranger.issue({"localhost"}, {"127.0.0.1"}));
  WsPeer misnamed(script, env.ca.issue({"elsewhere.test"}, {"10.0.0.1"}));
  auto https = [](const WsPeer& peer, const std::string& host) {
    return "https://" + host + ":" + std::to_string(peer.port());
  };
  // Every base used in the cases is listed, bad peers included, so that the refusals compared
  // below come from the TLS check.
  env.trust({https(good, "localhost"), https(good, "127.0.0.1"), https(untrusted, "localhost"),
             https(misnamed, "localhost"), https(misnamed, "127.0.0.1")});
  const std::string refused = "OFFLINE: asr ws 连接失败: certificate verify failed (SSL routines): ";
  struct Case {
    std::string base;
    bool test_ca_trusted;
    std::string error;  // empty: the stream opens
  };
  const Case cases[] = {
      {https(good, "localhost"), true, ""},
      {https(good, "127.0.0.1"), true, ""},
      {https(untrusted, "localhost"), true, refused + "unable to get local issuer certificate"},
      {https(misnamed, "localhost"), true, refused + "hostname mismatch"},
      {https(misnamed, "127.0.0.1"), true, refused + "IP address mismatch"},
      {https(good, "localhost"), false, refused + "unable to get local issuer certificate"},
  };
  for (const Case& c : cases) {
    auto options = env.options(good.port());
    // Without the test authority even the good peer is refused, with the same text as the
    // stranger's: its acceptance rests on the added authority alone.
    if (!c.test_ca_trusted) options = SpeechEnv::system_store_only(options);
    CmdSession session(options);
    ASSERT_TRUE(session.call(set_base(c.base)).contains("ok"));
    auto reply = session.call(asr_start());
    if (!c.error.empty()) {
      EXPECT_EQ(reply, err(c.error)) << c.base;
      continue;
    }
    ASSERT_EQ(reply, ok(1)) << c.base;
    EXPECT_TRUE(wait_event(session, "iv-asr-frame", 1, "asr.ready"));
    EXPECT_EQ(session.call(asr_close(1)), ok(true));
    EXPECT_TRUE(wait_event(session, "iv-asr-frame", 1, "asr.disconnected"));
  }

  // The realtime service's endpoint is held to the same checks.
  const std::string moss_refused = "OFFLINE: moss ws 连接失败: certificate verify failed (SSL routines): ";
  const std::pair<std::string, std::string> moss_cases[] = {
      {"wss://localhost:" + std::to_string(good.port()), ""},
      {"wss://localhost:" + std::to_string(untrusted.port()), moss_refused + "unable to get local issuer certificate"},
      {"wss://localhost:" + std::to_string(misnamed.port()), moss_refused + "hostname mismatch"},
  };
  for (const auto& [endpoint, error] : moss_cases) {
    CmdSession session(
        env.options(good.port(), {{"MOSS_API_KEY", kMossKey}}, {"--moss-endpoint", endpoint + kMossPath}));
    auto reply = session.call(moss_start());
    if (!error.empty()) {
      EXPECT_EQ(reply, err(error)) << endpoint;
      continue;
    }
    ASSERT_EQ(reply, ok(1)) << endpoint;
    EXPECT_EQ(session.call(moss_stop(1)), ok(true));
    EXPECT_TRUE(wait_event(session, "iv-moss-frame", 1, "moss.disconnected"));
  }
  // A connection that failed its check may still be in the log, but with an empty target, since
  // the key travels in the request that was never sent.
  for (const auto& refused_peer : {&untrusted, &misnamed})
    for (const PeerLog& log : refused_peer->log()) EXPECT_EQ(log.target, "") << "no request after a failed check";
  // Three recognition cases and one realtime case reach this peer: 3 + 1 = 4. The case refused for
  // want of the test authority counts too, as its connection is logged.
  EXPECT_EQ(good.log().size(), 4u);
  ASSERT_FALSE(good.log().empty());
  EXPECT_EQ(good.log()[0].header("Host"), "localhost:" + std::to_string(good.port()));
}

}  // namespace
}  // namespace orvik::test
