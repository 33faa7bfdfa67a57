/*
 * Names the neural commands with their handlers and answers three of them straight from the
 * subscription registry. Replay and disconnect pass the calling window along, so they act only on
 * a subscription that window owns, while status counts those of all windows.
 */
#include "sse/neural_commands.h"

#include "commands/settings/audit.h"
#include "sse/neural_connect.h"
#include "sse/neural_snapshot.h"
#include "sse/subscriptions.h"

namespace orvik {

namespace {

using nlohmann::json;

Reply replay_frames(Invocation& in) {
  std::string handle = in.args.string("handleId");
  json result = subscriptions(in.app)->take_frames(handle, in.window);
  // An empty replay is not audited. An unknown handle, or one of another window, also ends here as
  // an empty list and not as an error.
  if (std::size_t n = result["frames"].size(); n > 0)
    write_audit(in.app, "api_summary", "SSE 补发缓冲帧 " + std::to_string(n) + "（IPC 返回前到达）");
  return result;
}

Reply disconnect_events(Invocation& in) {
  std::string handle = in.args.string("handleId");
  bool cancelled = subscriptions(in.app)->remove_if_owner(handle, in.window);
  write_audit(in.app, "api_summary",
              "SSE 取消订阅 " + handle + ": " + (cancelled ? "成功" : "失败（句柄不存在或不属于本窗口）"));
  // Also false once the stream has ended by itself, because its reader has then removed the entry.
  return json{{"cancelled", cancelled}};
}

Reply subscription_status(Invocation& in) {
  return json{{"active", subscriptions(in.app)->subscription_count()}};
}

}  // namespace

std::vector<CommandSpec> neural_commands() {
  return {
      {"neural_get_snapshot", CommandKind::Async, false, neural_get_snapshot},
      {"neural_connect_events", CommandKind::Async, true, neural_connect_events},
      {"neural_replay_frames", CommandKind::Sync, true, replay_frames},
      {"neural_disconnect_events", CommandKind::Sync, true, disconnect_events},
      {"neural_subscription_status", CommandKind::Sync, false, subscription_status},
  };
}

}  // namespace orvik
