// redact_value on the values the audit log really sees, next to a plain deep
// copy of what redaction returns for them (the floor: the least work that
// yields the same value). Prints ns per call and the ratio for each input.
#include <map>
#include <memory>
#include <string>

#include "bench_runs.h"
#include "settings/redact.h"

namespace {

using nlohmann::json;

// A native entry: what write_audit hands over.
json native_entry() {
  return {{"at", "1766102400.042Z"}, {"kind", "api_summary"}, {"summary", "neural_get_snapshot 成功（节点 128）"}};
}

// A page entry: nested members, a sensitive key, a long text, a long list.
json page_entry() {
  json steps = json::array();
  for (int i = 0; i < 30; ++i)
    steps.push_back({{"step", i}, {"label", "能力调用 " + std::to_string(i)}, {"ok", i % 3 != 0}});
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

// A round repeats one call until about 100 ms have passed.
orvik::bench::Sample repeat(const std::function<void()>& call) {
  return orvik::bench::timed([&] {
    constexpr int kBatch = 1000;
    double calls = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    do {
      for (int i = 0; i < kBatch; ++i) call();
      calls += kBatch;
    } while (std::chrono::steady_clock::now() < until);
    return calls;
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<orvik::bench::Figure> figures;
  for (const auto& input : inputs()) {
    const std::string& name = input.first;
    const json& value = input.second;
    // The floor copies exactly what redaction returns: the cut texts, the
    // first 20 items of a list, "***" for a sensitive key.
    auto redacted = std::make_shared<const json>(orvik::redact_value(value));
    figures.push_back({"redact." + name,
                       orvik::bench::kNsPerCall,
                       {"redact_value",
                        [&value] { return repeat([&] { orvik::bench::DoNotOptimize(orvik::redact_value(value)); }); }},
                       {"deep copy of the redacted value", [redacted] {
                          return repeat([&] {
                            json copy = *redacted;
                            orvik::bench::DoNotOptimize(copy);
                          });
                        }}});
  }
  return orvik::bench::run_figures(argc, argv, figures);
}
