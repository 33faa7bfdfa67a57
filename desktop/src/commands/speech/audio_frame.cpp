/*
 * Turns the base64 text of one audio frame into bytes, refusing malformed, empty and oversized
 * input with a separate text for each.
 */
#include "commands/speech/audio_frame.h"

#include <variant>

#include "core/base64.h"
#include "core/error_text.h"
#include "core/utf8.h"

namespace orvik::speech {

Result<std::string> decode_audio_frame(std::string_view pcm_base64) {
  auto decoded = base64_decode_explained(trim(pcm_base64));
  if (auto* refused = std::get_if<Base64Refusal>(&decoded))
    return error_text(ErrorCode::ArgsInvalid, "pcm_base64 非法: " + refused->reason);
  std::string& bytes = std::get<std::string>(decoded);
  if (bytes.empty()) return error_text(ErrorCode::ArgsInvalid, "空音频帧");
  // The limit applies to the decoded bytes; a frame of exactly 524288 bytes passes, which is
  // 699052 characters of base64.
  if (bytes.size() > kMaxAudioFrame) return error_text(ErrorCode::ArgsInvalid, "音频帧超 512KB 上限");
  // `bytes` is a reference into the variant, so without the move it would be copied.
  return std::move(bytes);
}

}  // namespace orvik::speech
