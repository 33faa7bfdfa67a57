// The URL parser on realistic inputs, next to Node's built-in URL on the same
// list (url_bench.mjs, run as the baseline when node is on PATH).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "net/url/url.h"

namespace {

const std::filesystem::path kBenchDir = std::filesystem::path(__FILE__).parent_path();

const std::vector<std::string>& inputs() {
  static const std::vector<std::string> list = [] {
    std::ifstream in(kBenchDir / "url_bench_inputs.json");
    return nlohmann::json::parse(in).get<std::vector<std::string>>();
  }();
  return list;
}

void BM_UrlParse(benchmark::State& state) {
  const auto& list = inputs();
  for (auto _ : state) {
    for (const auto& input : list) {
      auto url = orvik::url::Url::parse(input);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_UrlParse)->Unit(benchmark::kNanosecond);

void BM_UrlParseAndHref(benchmark::State& state) {
  const auto& list = inputs();
  for (auto _ : state) {
    for (const auto& input : list) {
      auto url = orvik::url::Url::parse(input);
      if (url) benchmark::DoNotOptimize(url->href());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_UrlParseAndHref)->Unit(benchmark::kNanosecond);

// Node's time per input, or a negative number when node cannot run.
double node_ns_per_call() {
  const std::string command = "node '" + (kBenchDir / "url_bench.mjs").string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  if (pclose(pipe) != 0) return -1;
  auto reply = nlohmann::json::parse(out, nullptr, false);
  return reply.is_object() && reply.contains("ns_per_call") ? reply["ns_per_call"].get<double>() : -1;
}

void print_ratio(const orvik::bench::Runs& runs) {
  auto parse = runs.find("BM_UrlParse");
  if (parse == runs.end()) return;
  const double ns_per_call = parse->second.GetAdjustedRealTime() / static_cast<double>(inputs().size());
  std::printf("orvik URL parser: %.1f ns per input (%zu inputs)\n", ns_per_call, inputs().size());
  const double node = node_ns_per_call();
  if (node <= 0) {
    std::printf("Node's URL baseline not measured: node did not run\n");
    return;
  }
  std::printf("Node URL (same inputs): %.1f ns per input\n", node);
  std::printf("ratio orvik / Node: %.2f\n", ns_per_call / node);
}

}  // namespace

int main(int argc, char** argv) { return orvik::bench::run_benchmarks(argc, argv, print_ratio); }
