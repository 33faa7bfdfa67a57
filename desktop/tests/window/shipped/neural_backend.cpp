/*
 * Builds the JSON a fake backend serves to the neural view: one fixed snapshot, and signals made
 * on demand. The snapshot is the same on every call, while a signal varies with its sequence
 * number, its arguments and the clock. Both use project "p-1", so the signals belong to the
 * project the snapshot shows.
 */
#include "shipped/neural_backend.h"

#include <chrono>
#include <ctime>

#include "support/fake_backend.h"

namespace orvik::test {

using nlohmann::json;

namespace {

// The current time as the backend writes it, so the page draws the signal as it happens.
std::string now_iso() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // The "Z" in the format is literal text, so the time has to be broken down as UTC. gmtime_r
  // fills this local value, which keeps concurrent callers apart. The result has whole seconds, as
  // in 2026-03-01T08:00:00Z, and its 20 characters fit the buffer.
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

json neural_snapshot() {
  auto node = [](const char* id, const char* kind, const char* label, const char* state) {
    return json{{"id", id},
                {"kind", kind},
                {"label", label},
                {"projectId", "p-1"},
                {"artifactVersion", nullptr},
                {"state", state},
                {"freshness", "live"},
                {"evidence", nullptr}};
  };
  // `source` and `target` have to repeat node ids exactly, prefix included, as in
  // "agent:agentloop".
  auto edge = [](const char* id, const char* source, const char* target) {
    return json{{"id", id}, {"source", source}, {"target", target}, {"kind", "uses"}, {"evidence", nullptr}};
  };
  // json::array() makes the empty lists come out as [] and keeps the node and edge lists arrays
  // whatever they hold.
  return json{{"schemaVersion", "orvik.neural-view.v1"},
              {"mode", "live"},
              {"freshness", "live"},
              {"workspaceId", "ws-window"},
              {"projectId", "p-1"},
              {"asOf", "2026-03-01T08:00:00.000Z"},
              {"watermark", 1},
              {"nodes", json::array({node("commander:cmdcenter", "commander", "总指挥·窗口", "running"),
                                     node("agent:agentloop", "agent", "Agent·窗口执行", "running"),
                                     node("tool:search@1", "tool", "工具·检索", "idle")})},
              {"edges", json::array({edge("e-ca", "commander:cmdcenter", "agent:agentloop"),
                                     edge("e-at", "agent:agentloop", "tool:search@1")})},
              {"pulses", json::array()},
              {"metrics", json::array()},
              {"heatmap", json::array()},
              {"logs", json::array()},
              {"controls", {{"allowed", json::array()}, {"targets", json::array()}, {"disabledReason", nullptr}}}};
}

// One V3 signal as the backend streams it, its id the sequence number.
std::string neural_signal_event(int seq, const char* kind, const char* source, const char* target, const char* tenant) {
  // The number runs through the whole signal: seq 7 gives "win-7", "s-7" and a summary ending in
  // 7, which a test can read back from the page to see how far it got. Callers supply a fresh
  // number for each signal. Source and target go in as given, without the snapshot's prefixes
  // being added.
  json data{{"schema_version", "orvik.neural-signal.v3"},
            {"event_id", "win-" + std::to_string(seq)},
            {"seq", seq},
            {"tenant_id", tenant},
            {"project", "p-1"},
            {"run_key", "run-w"},
            {"trace_id", "tr-w"},
            {"step_id", "s-" + std::to_string(seq)},
            {"attempt", 1},
            {"kind", kind},
            {"phase", "started"},
            {"status", "ok"},
            {"ts", now_iso()},
            {"source_id", source},
            {"target_id", target},
            {"summary", "窗口事件 " + std::to_string(seq)},
            {"cost_micros", nullptr}};
  // dump() without an indent stays on one line, which matters because line breaks delimit fields
  // in an event stream.
  return sse_event(data.dump(), std::to_string(seq), kind);
}

}  // namespace orvik::test
