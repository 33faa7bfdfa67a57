#pragma once
// Runs the registered benchmarks with the console report and hands every
// finished run, by name, to `after` so a bench can print its ratios.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvik::bench {

using Runs = std::map<std::string, benchmark::BenchmarkReporter::Run>;

class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration) runs_[run.benchmark_name()] = run;
  }
  const Runs& runs() const { return runs_; }

 private:
  Runs runs_;
};

// A counter of the first run whose name starts with `prefix`; 0 when none ran.
inline double counter(const Runs& runs, const std::string& prefix, const std::string& name) {
  for (const auto& [run_name, run] : runs) {
    if (run_name.rfind(prefix, 0) != 0) continue;
    auto found = run.counters.find(name);
    if (found != run.counters.end()) return found->second;
  }
  return 0;
}

inline int run_benchmarks(int argc, char** argv, const std::function<void(const Runs&)>& after) {
  benchmark::Initialize(&argc, argv);
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  after(reporter.runs());
  benchmark::Shutdown();
  return 0;
}

}  // namespace orvik::bench
