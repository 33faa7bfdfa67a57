// Saving a 10 MiB artifact end to end (fake command center → headless runner
// → verified file) next to `curl -o` + `sha256sum` of the same bytes. Both
// sides start processes, download over loopback and hash the bytes; the
// ratio is the price of the checks, the lock, the backup and the read-back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench_runs.h"
#include "commands/artifacts/digest.h"
#include "support/cmd_runner.h"
#include "support/fake_backend.h"
#include "support/temp_home.h"

namespace {

using nlohmann::json;
using orvik::test::Answer;

struct Setup {
  orvik::test::TempHome home;
  orvik::test::FakeBackend backend;
  std::string body = std::string(10u * 1024 * 1024, '\0');
  std::string digest;

  Setup() {
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
    digest = orvik::artifacts::sha256_hex(body);
    backend.on("/api/v1/artifacts/big/content", Answer::reply(200, body));
  }
  std::string url() const { return backend.base_url() + "/api/v1/artifacts/big/content?run_key=r&tenant_id=t"; }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_ArtifactSaveEndToEnd(benchmark::State& state) {
  Setup& s = setup();
  std::string target = (s.home.root() / "saved.bin").string();
  orvik::test::CmdOptions options;
  options.flags = {"--pick-save", target};
  options.env = s.home.env();
  options.env["ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS"] = std::to_string(s.backend.port());
  options.env["ORVIK_DESKTOP_TEST_KEY"] = "bench-key-000001";
  json args = {{"baseUrl", s.backend.base_url()}, {"tenantId", "t"},  {"runKey", "r"},
               {"artifactId", "big"},             {"suggestedName", "saved.bin"}, {"expectedRecordedSha256", s.digest}};
  for (auto _ : state) {
    auto run = orvik::test::run_cmd({orvik::test::request("artifact_save", args)}, options);
    auto replies = run.replies();
    if (replies.empty() || !replies[0].contains("ok")) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.body.size()));
}

void BM_CurlThenSha256sum(benchmark::State& state) {
  Setup& s = setup();
  std::string target = (s.home.root() / "curl.bin").string();
  std::string command = "curl -sf -o '" + target + "' '" + s.url() + "' && sha256sum '" + target + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl or sha256sum failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.body.size()));
}

BENCHMARK(BM_ArtifactSaveEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CurlThenSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void print_ratio(const orvik::bench::Runs& runs) {
  auto ours = runs.find("BM_ArtifactSaveEndToEnd/min_time:1.000/real_time");
  auto baseline = runs.find("BM_CurlThenSha256sum/min_time:1.000/real_time");
  if (ours == runs.end() || baseline == runs.end()) return;
  const double ours_ms = ours->second.GetAdjustedRealTime();
  const double baseline_ms = baseline->second.GetAdjustedRealTime();
  if (ours_ms > 0 && baseline_ms > 0)
    std::printf("artifact_save / (curl -o + sha256sum): %.2f (%.1f ms vs %.1f ms per 10 MiB)\n", ours_ms / baseline_ms,
                ours_ms, baseline_ms);
}

}  // namespace

int main(int argc, char** argv) { return orvik::bench::run_benchmarks(argc, argv, print_ratio); }
