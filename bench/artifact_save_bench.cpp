// Saving a 10 MiB artifact end to end (fake command center → headless runner
// → verified file) next to one program doing the same download, hashing and
// writes (save_floor: lock file, temporary file flushed to the disk, second
// name of the former file, rename, folder flushed, read-back and its digest).
// Both sides start one process per save and download over loopback; the
// ratio is the price of the runner's start, its checks and its copies.
#include <stdexcept>

#include "bench_runs.h"
#include "core/child_process.h"
#include "core/env.h"
#include "core/sha256.h"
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
    digest = orvik::sha256_hex(body);
    backend.on("/api/v1/artifacts/big/content", Answer::reply(200, body));
  }
  std::string url() const { return backend.base_url() + "/api/v1/artifacts/big/content?run_key=r&tenant_id=t"; }
};

Setup& setup() {
  static Setup s;
  return s;
}

constexpr int kSavesPerRound = 3;

orvik::bench::Sample save_round() {
  Setup& s = setup();
  std::string target = (s.home.root() / "saved.bin").string();
  orvik::test::CmdOptions options;
  options.flags = {"--pick-save", target};
  options.env = s.home.env();
  options.env["ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS"] = std::to_string(s.backend.port());
  options.env["ORVIK_DESKTOP_TEST_KEY"] = "bench-key-000001";
  json args = {{"baseUrl", s.backend.base_url()},
               {"tenantId", "t"},
               {"runKey", "r"},
               {"artifactId", "big"},
               {"suggestedName", "saved.bin"},
               {"expectedRecordedSha256", s.digest}};
  auto line = orvik::test::request("artifact_save", args);
  return orvik::bench::timed([&] {
    for (int i = 0; i < kSavesPerRound; ++i) {
      auto replies = orvik::test::run_cmd({line}, options).replies();
      if (replies.empty() || !replies[0].contains("ok")) throw std::runtime_error("save failed");
    }
    return double(kSavesPerRound);
  });
}

orvik::bench::Sample floor_round() {
  Setup& s = setup();
  std::string target = (s.home.root() / "floor.bin").string();
  orvik::ChildProcess::Spec spec;
  spec.program = ORVIK_SAVE_FLOOR_PATH;
  spec.arguments = {ORVIK_SAVE_FLOOR_PATH, s.url(), target};
  spec.environment = orvik::ChildEnvironment::current().entries();
  spec.descriptors = {{1}};
  return orvik::bench::timed([&] {
    for (int i = 0; i < kSavesPerRound; ++i) {
      auto started = orvik::ChildProcess::start(spec);
      if (!started) throw std::runtime_error("save_floor did not start");
      if (!started->wait().succeeded()) throw std::runtime_error("save_floor failed");
    }
    return double(kSavesPerRound);
  });
}

}  // namespace

int main(int argc, char** argv) {
  return orvik::bench::run_figures(argc, argv,
                                   {{"artifact_save.10MiB",
                                     orvik::bench::kMs,
                                     {"orvik-cmd artifact_save", save_round},
                                     {"save_floor: download, hash, same writes", floor_round}}});
}
