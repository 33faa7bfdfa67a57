// The keys of the speech websockets: a key that would need a control
// character on the wire never leaves, the realtime key never goes over plain
// text, and no refusal quotes a key.
#include <gtest/gtest.h>

#include "unit/speech/speech_env.h"

namespace orvik::test {
namespace {

TEST(SpeechKeys, NeitherKeyLeavesInABrokenOrPlainRequest) {
  SpeechEnv env;
  WsPeer peer([](PeerConnection& c) {
    c.accept();
    c.read_until_end();
  });
  const std::string moss_plain = "ws://127.0.0.1:" + std::to_string(peer.port()) + kMossPath;
  const std::string moss_secure = "wss://127.0.0.1:" + std::to_string(peer.port()) + kMossPath;
  struct Case {
    std::map<std::string, std::string> env;
    std::string endpoint;
    nlohmann::json request;
    std::string error;
  };
  const std::string secret = "k3y-secret";
  const Case cases[] = {
      {{{"ORVIK_DESKTOP_TEST_KEY", secret + "\x01"}},
       moss_secure,
       asr_start(),
       "ARGS_INVALID: asr ws 请求构造失败: key holds a control character"},
      {{{"MOSS_API_KEY", secret + "\x7f"}},
       moss_secure,
       moss_start(),
       "ARGS_INVALID: moss ws 请求构造失败: invalid value for header Authorization (control character)"},
      {{{"MOSS_API_KEY", "a\x1b" + secret}},
       moss_secure,
       moss_start(),
       "ARGS_INVALID: moss ws 请求构造失败: invalid value for header Authorization (control character)"},
      {{{"MOSS_API_KEY", secret}}, moss_plain, moss_start(), "ARGS_INVALID: moss ws 请求构造失败: endpoint is not wss"},
  };
  for (const Case& c : cases) {
    auto run = run_cmd({set_base("http://127.0.0.1:" + std::to_string(peer.port())), c.request},
                       env.options(peer.port(), c.env, {"--moss-endpoint", c.endpoint}));
    ASSERT_EQ(run.replies().size(), 2u);
    EXPECT_EQ(run.replies()[1], err(c.error));
  }
  EXPECT_TRUE(peer.log().empty()) << "nothing was sent";
  EXPECT_EQ(read_text(audit_file(env.home)).find(secret), std::string::npos);
}

}  // namespace
}  // namespace orvik::test
