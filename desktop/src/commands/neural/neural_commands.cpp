// The neural commands that need no backend: replay, disconnect and status.
#include "contract/neural_handlers.h"

#include "commands/neural/neural_streams.h"
#include "settings/audit.h"

namespace orvik {

using nlohmann::json;

Reply handlers::neural_replay_frames(App& app, const std::string& window,
                                     const contract::NeuralReplayFramesArgs& args) {
  const std::string& handle = args.handle_id;
  // Taking the frames empties the buffer, so a second call returns just what was stored since the
  // first.
  json result = take_frames(*neural_streams(app), handle, window);
  // An empty replay writes no audit line, which keeps repeated calls from filling the log.
  if (std::size_t n = result["frames"].size(); n > 0)
    write_audit(app, "api_summary", "SSE 补发缓冲帧 " + std::to_string(n) + "（IPC 返回前到达）");
  return result;
}

Reply handlers::neural_disconnect_events(App& app, const std::string& window,
                                         const contract::NeuralDisconnectEventsArgs& args) {
  const std::string& handle = args.handle_id;
  // False covers both an unknown handle and one owned by another window; the caller can't tell
  // them apart, and both are audited as a failure.
  bool cancelled = disconnect(*neural_streams(app), handle, window);
  write_audit(app, "api_summary",
              "SSE 取消订阅 " + handle + ": " + (cancelled ? "成功" : "失败（句柄不存在或不属于本窗口）"));
  return json{{"cancelled", cancelled}};
}

Reply handlers::neural_subscription_status(App& app) { return json{{"active", neural_streams(app)->count()}}; }

}  // namespace orvik
