// The audio commands of both kinds: the frame is checked (strict base64,
// 1 to 524,288 bytes) before the session is looked up.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "unit/speech/speech_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// One orvik-cmd run that has started no session answers the whole batch, so handle 7 is unknown
// throughout. A frame that passes its check therefore gets NOT_FOUND and a bad one ARGS_INVALID,
// which tells the order of the two checks.
TEST(AudioFrames, AreCheckedBeforeTheSessionIsLookedUp) {
  SpeechEnv env;
  struct Case {
    std::string pcm_base64;
    std::string error;  // empty: the frame passes, so the unknown handle answers
  };
  // The limit counts decoded bytes: 524,288 is 512 * 1024 and passes, one more fails. Whitespace
  // around the text is dropped, U+3000 included, but a space inside is an invalid symbol. AB==
  // fails because its 12 bits hold one byte and the four left over, 0001, are not zero.
  const Case cases[] = {
      {base64_encode(std::string(524288, 'a')), ""},
      {"\u3000 " + base64_encode("pcm") + "\r\n", ""},
      {base64_encode(std::string(524289, 'a')), "ARGS_INVALID: 音频帧超 512KB 上限"},
      {"", "ARGS_INVALID: 空音频帧"},
      {" \t\n", "ARGS_INVALID: 空音频帧"},
      {"AAE", "ARGS_INVALID: pcm_base64 非法: Invalid input length."},
      {"AA=A", "ARGS_INVALID: pcm_base64 非法: Invalid padding."},
      {"AB==", "ARGS_INVALID: pcm_base64 非法: Invalid last symbol 66, offset 1."},
      {"AA AA", "ARGS_INVALID: pcm_base64 非法: Invalid symbol 32, offset 2."},
      {"AA-_", "ARGS_INVALID: pcm_base64 非法: Invalid symbol 45, offset 2."},
  };
  struct KindCase {
    std::string command;
    std::string unknown;
  };
  const KindCase kinds[] = {{"iv_asr_stream_audio", "NOT_FOUND: asr 会话不存在或已结束"},
                            {"moss_live_audio", "NOT_FOUND: moss 会话不存在或已结束"}};
  std::vector<json> requests;
  for (const KindCase& k : kinds) {
    for (const Case& c : cases) requests.push_back(request(k.command, {{"handle", 7}, {"pcmBase64", c.pcm_base64}}));
    // The snake-case name leaves pcmBase64 missing, and -1 is no valid handle. The loop over the
    // replies expects these two in this order.
    requests.push_back(request(k.command, {{"handle", 7}, {"pcm_base64", "AAEC"}}));
    requests.push_back(request(k.command, {{"handle", -1}, {"pcmBase64", "AAEC"}}));
  }
  auto replies = run_cmd(requests, env.options(0)).replies();
  ASSERT_EQ(replies.size(), requests.size());
  std::size_t i = 0;
  for (const KindCase& k : kinds) {
    for (const Case& c : cases)
      EXPECT_EQ(replies[i++], err(c.error.empty() ? k.unknown : c.error))
          << k.command << " " << c.pcm_base64.substr(0, 20);
    for (const char* key : {"pcmBase64", "handle"}) {
      std::string text = replies[i++].value("err", "");
      EXPECT_EQ(text.rfind("invalid args `" + std::string(key) + "` for command `" + k.command + "`", 0), 0u) << text;
    }
  }
}

}  // namespace
}  // namespace orvik::test
