// The local agent's commands: sidecar_start, sidecar_status, sidecar_kill
// and localorvik_token.
#include "contract/localagent_handlers.h"

#include <exception>
#include <string>
#include <variant>

#include "app/app.h"
#include "core/error_text.h"
#include "runtime/blocking_call.h"
#include "settings/audit.h"
#include "sidecar/agent_log.h"
#include "sidecar/agent_probe.h"
#include "sidecar/kill_sidecar_tree.h"
#include "sidecar/sidecar_candidates.h"
#include "sidecar/sidecar_state.h"
#include "sidecar/start_sidecar.h"

namespace orvik {

namespace {

using nlohmann::ordered_json;

// SidecarStatus: `running`, then `port` (null when absent).
ordered_json sidecar_status_json(std::optional<std::uint16_t> port) {
  // An ordered_json keeps insertion order, so the order of these assignments is the order of the
  // keys in the reply.
  ordered_json status;
  status["running"] = port.has_value();
  status["port"] = port ? ordered_json(*port) : ordered_json(nullptr);
  return status;
}

// The person's answer when nothing could be started: the refusal lines of
// the agent log, and where that log is.
std::string none_started_text(const NoneStarted& none) {
  // Both answers below end with this log path, so the person can look further whichever one
  // applies.
  std::string log = "（日志：" + agent_log_path().string() + "）";
  if (none.refusals.empty())
    return std::string("本地orvik无法启动：找不到本地orvik程序 ") + kAgentExecutable + "，请重新安装本控制台" + log;
  // The first refusal goes without the separator: refusals "a" and "b" give "启动失败 a；启动失败 b"
  // between the opening and the closing advice.
  std::string text = "本地orvik无法启动：";
  for (std::size_t i = 0; i < none.refusals.size(); ++i)
    text += (i > 0 ? "；启动失败 " : "启动失败 ") + none.refusals[i];
  return text + "——按原因修好后再点「启动本地orvik」" + log;
}

// The intent is audited before the start, so an attempt that fails still leaves a line; the ready
// line follows only once a port is known.
Reply start_sidecar_blocking(App& app) {
  write_audit(app, "intent", "sidecar_start（本地orvik启动请求）");
  StartOutcome outcome = start_sidecar(app);
  if (const auto* none = std::get_if<NoneStarted>(&outcome))
    return error_text(ErrorCode::NotFound, none_started_text(*none));
  if (std::holds_alternative<TimedOut>(outcome))
    return error_text(ErrorCode::Offline,
                      "本地orvik组件 30 秒内未能就绪——请重试一次；反复出现说明本地orvik组件缺失或损坏，建议重新安装，"
                      "并通过「问题反馈」联系我们（日志：orvik-desktop-sidecar.log）");
  // std::get throws on any other alternative, so a new kind of StartOutcome needs its own check
  // above this line.
  std::uint16_t port = std::get<std::uint16_t>(outcome);
  write_audit(app, "api_summary", "sidecar_start → 就绪端口 " + std::to_string(port));
  return sidecar_status_json(port);
}

}  // namespace

Reply handlers::sidecar_start(App& app) {
  // An agent that already answers is taken as it is: nothing started, nothing recorded.
  if (auto port = find_sidecar_port()) return sidecar_status_json(port);
  // Whatever start_sidecar_blocking throws and run_blocking passes on ends here as a Runtime error
  // with the exception's text.
  try {
    return run_blocking(app.runtime(), [&app] { return start_sidecar_blocking(app); });
  } catch (const std::exception& e) {
    return error_text(ErrorCode::Runtime, e.what());
  }
}

Reply handlers::sidecar_status(App&) { return sidecar_status_json(find_sidecar_port()); }

Reply handlers::localorvik_token(App& app) {
  // The port comes from sidecar_endpoint, not from find_sidecar_port as in sidecar_status, so an
  // agent reported as running can still be refused here. Port and token go out together or not at
  // all.
  SidecarEndpoint endpoint = sidecar_endpoint(app);
  if (!endpoint.port || !endpoint.token)
    return error_text(ErrorCode::PermissionDenied, "本地orvik令牌未托管（请点「启动本地orvik」由桌面端拉起）");
  ordered_json reply;
  reply["port"] = *endpoint.port;
  reply["token"] = *endpoint.token;
  return reply;
}

Reply handlers::sidecar_kill(App& app) {
  // The audit line is written after the kill returns, so it never precedes the act it reports.
  kill_sidecar_tree(app);
  write_audit(app, "api_summary", "sidecar_kill（本地orvik已停止）");
  return ordered_json(nullptr);
}

}  // namespace orvik
