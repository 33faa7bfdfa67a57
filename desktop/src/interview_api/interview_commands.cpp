/*
 * Binds five command names to their handler functions. The four that carry a request to a server
 * are Async, while the abort is Sync and leaves its stream's reader to stop on its own thread.
 */
#include "interview_api/interview_commands.h"

#include "interview_api/asr_upload.h"
#include "interview_api/proxy_commands.h"
#include "interview_api/turn_stream.h"

namespace orvik {

std::vector<CommandSpec> interview_commands() {
  return {
      {"interview_api", CommandKind::Async, false, interview_api},
      {"cao_api", CommandKind::Async, false, cao_api},
      {"interview_asr", CommandKind::Async, false, interview_asr},
      {"interview_turn_stream", CommandKind::Async, false, interview_turn_stream},
      {"interview_turn_stream_abort", CommandKind::Sync, false, interview_turn_stream_abort},
  };
}

}  // namespace orvik
