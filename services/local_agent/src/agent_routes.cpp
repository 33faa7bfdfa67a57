/*
 * Builds the router for the local agent's HTTP interface. A request first passes the host check
 * and, except on /healthz, the origin and token checks of Gate; then its handler reads or changes
 * the one AgentState behind all routes and answers in JSON, as a file or as an event stream.
 * Planning and the smoke evaluation keep their Exchange and answer later, while the other handlers
 * return their reply directly. The handlers hold a plain pointer to the state, so it must outlive
 * the router and the server that runs it.
 */
#include "local_agent/agent_routes.h"

#include <thread>
#include <variant>

#include "core/json_read.h"
#include "core/same_secret.h"
#include "core/utf8.h"
#include "http/event_stream.h"
#include "local_agent/docx_report.h"
#include "local_agent/smoke.h"

namespace orvik::agent {

namespace {

using http::Exchange;
using http::Method;
using http::Reply;
using http::Request;
using json = nlohmann::ordered_json;

// Returns nothing when the request may go on.
std::optional<Reply> refuse_host(const Request& request) {
  auto host = request.header("Host");
  if (!host) return std::nullopt;
  std::string_view name = host->substr(0, host->rfind(':') == std::string_view::npos ? host->size() : host->rfind(':'));
  if (name == "127.0.0.1" || name == "localhost") return std::nullopt;
  return Reply::error(403, "host not allowed", "the agent answers on 127.0.0.1 only");
}

// The gate of every route but /healthz: origin, then token.
class Gate {
 public:
  // The settings are held by reference and must outlive the gate. The origin rules come from
  // agent_cors, which also supplies the server's own policy, so the two agree.
  explicit Gate(const AgentSettings& settings) : settings_(settings), cors_(agent_cors(settings)) {}

  std::optional<Reply> refuse(const Request& request) const {
    if (auto refused = refuse_host(request)) return refused;
    // Clients other than browsers usually send no Origin, so its absence is no refusal; such a
    // request still needs the token.
    if (auto origin = request.header("Origin"); origin && !cors_.allows(*origin)) {
      return Reply::error(403, "origin not allowed", nullptr);
    }
    auto token = request.header(kTokenHeader);
    if (!token || !same_secret(*token, settings_.token)) {
      return Reply::error(403, "local token required", "send the agent's token in X-Local-Token");
    }
    return std::nullopt;
  }

 private:
  const AgentSettings& settings_;
  http::CorsPolicy cors_;
};

// The body as a JSON object, or the 400 reply saying why not.
std::variant<nlohmann::json, Reply> object_body(const Request& request) {
  // Callers test for the Reply first and send it as it is, so the routes that take a body refuse a
  // malformed one in the same words.
  auto body = read_json(request.body());
  if (!body) return Reply::error(400, "invalid JSON body", nullptr);
  if (!body->is_object()) return Reply::error(400, "the body must be a JSON object", nullptr);
  return std::move(*body);
}

// A missing field and one of another type both give nothing, so callers answer them alike.
std::optional<std::string> text_field(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

json approvals_view(AgentState& state) {
  json pending = json::array();
  // There is at most one active run, and it gives at most one pending gate, so the list has no
  // entry or one. Without a run the reply is a count of 0 and an empty list, not an error.
  if (auto run = state.runs.active()) {
    if (auto gate = run->pending()) {
      pending.push_back({{"approval_id", gate->approval_id},
                         {"run_id", run->id()},
                         {"step", gate->step},
                         {"title", gate->title},
                         {"requested_at", gate->requested_at}});
    }
  }
  return {{"count", pending.size()}, {"pending", pending}};
}

json policy_view(PolicyMode mode) { return {{"mode", policy_name(mode)}, {"modes", policy_names()}}; }

json proof_view(AgentState& state) {
  auto counts = state.runs.counts();
  json artifacts = json::array();
  for (const Artifact& artifact : state.artifacts.list()) {
    artifacts.push_back({{"upload_id", artifact.upload_id},
                         {"name", artifact.name},
                         {"size", artifact.size},
                         {"sha256", artifact.sha256}});
  }
  // Stays null in the reply as long as the state holds no smoke result; report_docx relies on that
  // to tell the two cases apart.
  auto smoke = state.last_smoke();
  return {{"generated_at", iso_time_now()},
          {"service", "yaskel_server"},
          {"version", YASKEL_VERSION},
          {"planner", "deterministic"},
          {"llm_enabled", false},
          {"policy_mode", policy_name(state.policy())},
          {"isolation",
           "one worker process per run, in the agent's process group; files only in the agent's private folder"},
          {"runs",
           {{"total", counts.total},
            {"succeeded", counts.succeeded},
            {"killed", counts.killed},
            {"failed", counts.failed}}},
          {"artifacts", artifacts},
          {"audit_events", state.journal.audit_count()},
          {"last_smoke", smoke ? *smoke : json(nullptr)}};
}

std::string report_docx(AgentState& state) {
  // The report is written from the same object that /api/eval/proof returns, so a field renamed or
  // removed in proof_view has to be changed here too.
  json proof = proof_view(state);
  std::vector<DocxParagraph> text;
  // The flag in a paragraph marks it as a heading.
  auto line = [&](std::string value) { text.push_back({std::move(value), false}); };
  auto heading = [&](std::string value) { text.push_back({std::move(value), true}); };
  line("生成时间：" + proof["generated_at"].get<std::string>());
  line("服务：yaskel_server " + proof["version"].get<std::string>() + "（确定性本地规划，未接入大模型）");
  line("能力红线模式：" + proof["policy_mode"].get<std::string>());
  heading("运行");
  const json& runs = proof["runs"];
  // dump() prints a number as plain digits, but would put quotes around a string; that is why
  // texts are taken with get<std::string>() instead.
  line("共 " + runs["total"].dump() + " 次：完成 " + runs["succeeded"].dump() + "，中止 " + runs["killed"].dump() +
       "，出错 " + runs["failed"].dump());
  heading("产物");
  if (proof["artifacts"].empty()) line("还没有产物");
  for (const json& item : proof["artifacts"]) {
    line(item["name"].get<std::string>() + "（" + item["size"].dump() + " B）sha256 " +
         item["sha256"].get<std::string>());
  }
  heading("评估冒烟");
  // The null test has to come first, since a null value has no members to look up.
  if (proof["last_smoke"].is_null()) {
    line("尚未运行（在能力面板点「运行评估冒烟」）");
  } else {
    const json& smoke = proof["last_smoke"];
    line(std::string(smoke["ok"].get<bool>() ? "通过" : "未通过") + "，用时 " + smoke["duration_ms"].dump() +
         " ms，完成于 " + smoke["finished_at"].get<std::string>());
    for (const json& item : smoke["checks"]) {
      line(std::string(item["ok"].get<bool>() ? "✔ " : "✘ ") + item["name"].get<std::string>() + "：" +
           item["detail"].get<std::string>());
    }
  }
  line("审计事件 " + proof["audit_events"].dump() + " 条");
  return docx_document("本地orvik评估报告", text);
}

// "attachment" with the UTF-8 name in the extended form and an ASCII fallback.
std::string attachment(const std::string& name) {
  static const char* kHex = "0123456789ABCDEF";
  std::string encoded;
  std::string fallback;
  // Bytes are taken as unsigned, so those of a multi-byte character are 0x80 and above and give
  // the right hexadecimal digits.
  for (unsigned char c : name) {
    bool plain =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
    // Anything outside this set, quotes and line breaks included, reaches the header in neither
    // form as itself.
    if (plain) {
      encoded += static_cast<char>(c);
      fallback += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
      // For "a报.md" the three bytes of the middle character become %E6%8A%A5 in the extended form
      // but a single "_" in the fallback, "a_.md": a byte from 0x80 up adds no underscore after
      // another one. An ASCII character that is replaced always adds its own.
      if (c < 0x80 || fallback.empty() || fallback.back() != '_') fallback += '_';
    }
  }
  return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}

void start_plan(AgentState& state, const Request& request, Exchange exchange) {
  // All refusals come before the event stream is opened, because from then on the reply has begun
  // and a failure could no longer have its own status.
  auto parsed = object_body(request);
  if (auto* refused = std::get_if<Reply>(&parsed)) return exchange.reply(std::move(*refused));
  const auto& body = std::get<nlohmann::json>(parsed);
  auto goal_field = text_field(body, "goal");
  if (!goal_field) return exchange.reply(Reply::error(400, "goal must be a text", nullptr));
  // Blanks go before the count, so a goal made of blanks alone has length 0 and is refused.
  std::string goal(trim_blanks(*goal_field));
  if (!is_valid_utf8(goal)) return exchange.reply(Reply::error(400, "goal is not valid UTF-8", nullptr));
  // Counts characters, not bytes: 4000 Chinese characters of three bytes each are within the
  // limit. The bytes were checked as valid UTF-8 first, so the count means something.
  std::size_t length = utf8_length(goal);
  if (length == 0 || length > kGoalLimit) {
    return exchange.reply(Reply::error(400, "goal must be 1 to 4000 characters", {{"length", length}}));
  }
  if (auto detail = body.find("detail"); detail != body.end() && !detail->is_string() && !detail->is_null()) {
    return exchange.reply(Reply::error(400, "detail must be a text", nullptr));
  }

  std::string busy;
  // Asking for the place and taking it is one call, so there is no gap between a check and the
  // start. The policy is read here for this plan; a later change applies from the next run.
  auto run = state.runs.begin(plan_goal(goal, state.policy()), state.run_place(), busy);
  if (!run) return exchange.reply(Reply::error(409, "a run is under way", {{"run_id", busy}}));
  // The header asks a reverse proxy that honours it not to buffer, so that frames reach the reader
  // as they are sent.
  auto stream = http::EventStream::open(exchange, {{"X-Accel-Buffering", "no"}});
  // A reader that went away takes its run with it.
  std::weak_ptr<Run> weak = run;
  // The run's callbacks own the stream, so a shared pointer back to the run would keep both alive
  // for ever; hence the weak one. The end called closed is the run's own close() and must not kill
  // anything.
  stream->on_end([weak](http::StreamEnd why) {
    if (why == http::StreamEnd::closed) return;
    if (auto run = weak.lock()) run->kill();
  });
  // Comes last, so that the handler for a reader that leaves is in place before the first frame.
  // Each callback holds its own share of the stream, which therefore outlasts this function.
  run->start({[stream](const json& frame) { stream->send(frame); }, [stream] { stream->close(); }});
}

Reply kill_run(AgentState& state) {
  auto run = state.runs.active();
  // Having nothing to stop is not an error, so repeating the request does no harm.
  if (!run) return Reply::json(200, {{"killed", false}, {"run_id", nullptr}});
  run->kill();
  // Answer once the worker is reaped, so "stopped" means no process is left.
  bool ended = run->wait_ended(std::chrono::seconds(5));
  // The attempt is recorded whether or not the worker ended in time; the reply tells the two
  // apart, with 500 and killed false after five seconds without an end.
  state.journal.audit("kill", "中止运行 " + run->id(), run->id());
  return Reply::json(ended ? 200 : 500, {{"killed", ended}, {"run_id", run->id()}});
}

Reply approve(AgentState& state, const Request& request) {
  auto parsed = object_body(request);
  if (auto* refused = std::get_if<Reply>(&parsed)) return std::move(*refused);
  const auto& body = std::get<nlohmann::json>(parsed);
  // The value is compared as JSON, so just a real true counts: "true" or 1 does not, and neither
  // throws, as a typed read of the wrong kind would.
  bool all = body.value("approve_all", nlohmann::json(false)) == true;
  auto one = text_field(body, "approval_id");
  if (!all && !one) return Reply::error(400, "approve_all (true) or approval_id required", nullptr);
  json approved = json::array();
  if (auto run = state.runs.active()) {
    // Left empty it stands for whichever approval is pending. Otherwise it is a view into `one`,
    // which lives until the function returns.
    std::optional<std::string_view> wanted;
    if (!all) wanted = *one;
    if (auto id = run->approve(wanted)) {
      approved.push_back(*id);
      state.journal.audit("approval_granted", "批准 " + *id, run->id());
      state.journal.evolve(EvolutionKind::approval, "批准继续：" + *id, "用户批准后执行进程继续", "user");
    }
  }
  // A named approval that is not pending is a 404, but approve_all with nothing pending is a 200
  // with count 0. Here `one` has a value, since a request with neither was refused above.
  if (!all && approved.empty()) return Reply::error(404, "no such pending approval", {{"approval_id", *one}});
  return Reply::json(200, {{"approved", approved}, {"count", approved.size()}});
}

Reply set_policy(AgentState& state, const Request& request) {
  auto parsed = object_body(request);
  if (auto* refused = std::get_if<Reply>(&parsed)) return std::move(*refused);
  auto name = text_field(std::get<nlohmann::json>(parsed), "mode");
  // A missing mode and an unknown name get the same reply, which lists the names that are
  // accepted.
  auto mode = name ? policy_from_name(*name) : std::nullopt;
  if (!mode) return Reply::error(400, "mode must be one of the modes", {{"modes", policy_names()}});
  PolicyMode before = state.policy();
  state.set_policy(*mode);
  // Setting the mode that is already in force succeeds but leaves no entry in the journal.
  if (before != *mode) {
    std::string change = std::string(policy_name(before)) + " → " + std::string(policy_name(*mode));
    state.journal.audit("policy", "能力红线 " + change);
    state.journal.evolve(EvolutionKind::policy, "能力红线切换为 " + std::string(policy_name(*mode)),
                         change + "，下一次运行起生效", "user");
  }
  return Reply::json(200, policy_view(*mode));
}

Reply download_artifact(AgentState& state, const Request& request) {
  // The parameter is read without a test because the route's own pattern contains {upload_id}.
  auto artifact = state.artifacts.find(*request.param("upload_id"));
  if (!artifact) return Reply::error(404, "no such artifact", nullptr);
  std::string problem;
  auto bytes = read_recorded(*artifact, problem);
  // 404 means there is no record of the artifact; 409 means there is one but its bytes could not
  // be had, with the reason as detail. The download is recorded after this point, so failed ones
  // are not.
  if (!bytes) return Reply::error(409, "artifact unavailable", problem);
  state.journal.audit("artifact_download", "下载产物 " + artifact->name, artifact->run_id);
  return Reply::bytes(200, "text/markdown; charset=utf-8", std::move(*bytes))
      .header("Content-Disposition", attachment(artifact->name))
      .header("X-Content-Sha256", artifact->sha256);
}

void smoke(AgentState& state, Exchange exchange) {
  // Off the server's threads: it waits for a worker process.
  bool started = state.start_smoke(
      [&state] {
        // Handlers may run on several threads, so the counter is atomic. It gives the evaluations
        // of one agent process separate folders: smoke-1, smoke-2 and so on.
        static std::atomic<unsigned> counter{0};
        auto result = run_smoke(state.folder / ("smoke-" + std::to_string(++counter)));
        bool ok = result["ok"].get<bool>();
        state.journal.audit("eval_smoke", ok ? "评估冒烟通过" : "评估冒烟未通过");
        state.journal.evolve(EvolutionKind::eval, ok ? "评估冒烟通过" : "评估冒烟未通过",
                             "用时 " + result["duration_ms"].dump() + " ms", "eval", !ok);
        return result;
      },
      [exchange](const json& result) { exchange.reply(Reply::json(200, result)); });
  // The callback above holds a copy of the exchange, so this one can still be used. When the
  // evaluation has started, the answer is left to the callback.
  if (!started) exchange.reply(Reply::error(409, "a smoke evaluation is under way", nullptr));
}

}  // namespace

http::CorsPolicy agent_cors(const AgentSettings& settings) {
  // A browser asks in a preflight before it sends the token header or a JSON content type from
  // another origin, so both have to be listed here.
  return http::CorsPolicy(settings.origins, {kTokenHeader, "Content-Type"});
}

http::Router agent_routes(AgentState& state) {
  // The wrapped handlers share this one gate, which lives as long as the last of them.
  auto gate = std::make_shared<Gate>(state.settings);
  auto guarded = [gate](http::Handler handler) {
    return [gate, handler = std::move(handler)](const Request& request) {
      if (auto refused = gate->refuse(request)) return std::move(*refused);
      return handler(request);
    };
  };
  auto guarded_async = [gate](http::AsyncHandler handler) {
    return [gate, handler = std::move(handler)](const Request& request, Exchange exchange) {
      // An async handler has no return value to carry a refusal, so it goes out through the
      // exchange, and the handler is not called.
      if (auto refused = gate->refuse(request)) return exchange.reply(std::move(*refused));
      handler(request, std::move(exchange));
    };
  };
  AgentState* s = &state;
  http::Router router;
  // Needs no token, so that a probe can ask before it has one, but the host check still applies.
  router.route(Method::get, "/healthz", [](const Request& request) {
    if (auto refused = refuse_host(request)) return std::move(*refused);
    // "status" first: the console's probe reads only the first 256 bytes.
    return Reply::json(200, {{"status", "ok"}, {"service", "yaskel_server"}, {"version", YASKEL_VERSION}});
  });
  router.route(Method::get, "/api/evolution",
               guarded([s](const Request&) { return Reply::json(200, s->journal.evolution()); }));
  router.route_async(Method::post, "/api/plan", guarded_async([s](const Request& request, Exchange exchange) {
                       start_plan(*s, request, std::move(exchange));
                     }));
  router.route(Method::post, "/api/kill", guarded([s](const Request&) { return kill_run(*s); }));
  router.route(Method::post, "/api/approval", guarded([s](const Request& request) { return approve(*s, request); }));
  router.route(Method::get, "/api/approvals",
               guarded([s](const Request&) { return Reply::json(200, approvals_view(*s)); }));
  router.route(Method::get, "/api/artifacts", guarded([s](const Request&) {
                 json items = json::array();
                 for (const Artifact& artifact : s->artifacts.list()) items.push_back(artifact_json(artifact));
                 return Reply::json(200, {{"items", items}, {"count", items.size()}});
               }));
  router.route(Method::get, "/api/artifacts/{upload_id}/download",
               guarded([s](const Request& request) { return download_artifact(*s, request); }));
  router.route(Method::get, "/api/policy",
               guarded([s](const Request&) { return Reply::json(200, policy_view(s->policy())); }));
  router.route(Method::post, "/api/policy", guarded([s](const Request& request) { return set_policy(*s, request); }));
  router.route(Method::get, "/api/audit/export",
               guarded([s](const Request&) { return Reply::json(200, s->journal.audit_export()); }));
  router.route(Method::get, "/api/replay/runs", guarded([s](const Request&) {
                 json items = json::array();
                 for (auto& item : s->runs.history()) items.push_back(std::move(item));
                 return Reply::json(200, {{"items", items}, {"count", items.size()}});
               }));
  router.route(Method::get, "/api/eval/proof",
               guarded([s](const Request&) { return Reply::json(200, proof_view(*s)); }));
  router.route_async(Method::get, "/api/eval/smoke",
                     guarded_async([s](const Request&, Exchange exchange) { smoke(*s, std::move(exchange)); }));
  router.route(Method::get, "/api/eval/report.docx", guarded([s](const Request&) {
                 // The file name is fixed ASCII, so it needs no extended form from attachment().
                 return Reply::bytes(200, kDocxMime, report_docx(*s))
                     .header("Content-Disposition", "attachment; filename=\"eval-report.docx\"");
               }));
  return router;
}

}  // namespace orvik::agent
