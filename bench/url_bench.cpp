// The URL parser on realistic inputs, parsed and serialised again, next to
// Node's built-in URL doing the same (url_bench.mjs, one node process per
// round). Both sides take only the inputs that parse; the counts must agree.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "core/env.h"
#include "core/program_output.h"
#include "net/url/url.h"

namespace {

// From the source tree, not __FILE__: the compiler cache may make that
// relative to the build folder.
const std::filesystem::path kBenchDir = std::filesystem::path(ORVIK_SOURCE_TREE) / "bench";

const std::vector<std::string>& inputs() {
  static const std::vector<std::string> list = [] {
    std::ifstream in(kBenchDir / "url_bench_inputs.json");
    std::vector<std::string> parsed;
    for (const auto& input : nlohmann::json::parse(in).get<std::vector<std::string>>())
      if (orvik::url::Url::parse(input)) parsed.push_back(input);
    return parsed;
  }();
  return list;
}

orvik::bench::Sample ours_round() {
  const auto& list = inputs();
  constexpr int kPasses = 20000;
  return orvik::bench::timed([&] {
    std::size_t length = 0;
    for (int pass = 0; pass < kPasses; ++pass)
      for (const auto& input : list) length += orvik::url::Url::parse(input)->href().size();
    orvik::bench::DoNotOptimize(length);
    return double(kPasses) * double(list.size());
  });
}

orvik::bench::Sample node_round() {
  orvik::ChildProcess::Spec spec;
  spec.program = "node";
  spec.arguments = {"node", (kBenchDir / "url_bench.mjs").string()};
  spec.environment = orvik::ChildEnvironment::current().entries();
  spec.lookup = orvik::ChildProcess::Lookup::path;
  auto run = orvik::run_for_output(spec, orvik::ErrorOutput::as_given, 1 << 20);
  if (!run) throw std::runtime_error("node did not start: " + run.error());
  if (!run->exit.succeeded()) throw std::runtime_error("node failed");
  auto reply = nlohmann::json::parse(run->text);
  if (reply["inputs"].get<std::size_t>() != inputs().size())
    throw std::runtime_error("Node and orvik accept different inputs");
  return {reply["calls"].get<double>(), reply["seconds"].get<double>()};
}

}  // namespace

int main(int argc, char** argv) {
  return orvik::bench::run_figures(argc, argv,
                                   {{"url.parse_href",
                                     orvik::bench::kNsPerCall,
                                     {"orvik url parse + href", ours_round},
                                     {"Node URL parse + href, same inputs", node_round}}});
}
