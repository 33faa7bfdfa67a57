// redact_value on the values the audit log really sees, next to a plain deep
// copy of the same value measured in the same run. Prints ns per call and the
// ratio redact / copy for each input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench_runs.h"
#include "commands/settings/redact.h"

namespace {

using nlohmann::json;

// A native entry: what write_audit hands over.
json native_entry() {
  return {{"at", "1766102400.042Z"},
          {"kind", "api_summary"},
          {"summary", "neural_get_snapshot 成功（节点 128）"}};
}

// A page entry: nested members, a sensitive key, a long text, a long list.
json page_entry() {
  json steps = json::array();
  for (int i = 0; i < 30; ++i) steps.push_back({{"step", i}, {"label", "能力调用 " + std::to_string(i)}, {"ok", i % 3 != 0}});
  std::string long_text;
  for (int i = 0; i < 120; ++i) long_text += "验证产物摘要";
  return {{"kind", "verification"},
          {"summary", "artifact sha256 比对一致"},
          {"runKey", "run-2026-12-18-0042"},
          {"apiKey", "sk-live-0123456789abcdef"},
          {"Authorization", "Bearer eyJhbGciOiJIUzI1NiJ9.payload.sig"},
          {"detail", {{"sha256", std::string(64, 'a')}, {"note", long_text}, {"steps", steps}}},
          {"用户Token", "x"}};
}

const std::map<std::string, json>& inputs() {
  static const std::map<std::string, json> all = {{"native_entry", native_entry()}, {"page_entry", page_entry()}};
  return all;
}

void BM_Redact(benchmark::State& state, const std::string& name) {
  const json& value = inputs().at(name);
  for (auto _ : state) benchmark::DoNotOptimize(orvik::redact_value(value));
}

void BM_DeepCopy(benchmark::State& state, const std::string& name) {
  const json& value = inputs().at(name);
  for (auto _ : state) {
    json copy = value;
    benchmark::DoNotOptimize(copy);
  }
}

void print_ratios(const orvik::bench::Runs& runs) {
  for (const auto& [name, value] : inputs()) {
    auto redact = runs.find("redact/" + name);
    auto copy = runs.find("deep_copy/" + name);
    if (redact == runs.end() || copy == runs.end()) continue;
    const double redact_ns = redact->second.GetAdjustedRealTime();
    const double copy_ns = copy->second.GetAdjustedRealTime();
    if (copy_ns <= 0) continue;
    std::printf("%-14s redact %8.0f ns, deep copy %8.0f ns, ratio %.2f\n", name.c_str(), redact_ns, copy_ns,
                redact_ns / copy_ns);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [name, value] : inputs()) {
    benchmark::RegisterBenchmark(("redact/" + name).c_str(), BM_Redact, name);
    benchmark::RegisterBenchmark(("deep_copy/" + name).c_str(), BM_DeepCopy, name);
  }
  return orvik::bench::run_benchmarks(argc, argv, print_ratios);
}
