// Clip recognition's real-time factor (processing seconds per second of
// audio): the interview service answering a clip upload, as WAV and as
// WebM, next to pocketsphinx's own decoder over the same PCM in-process
// with the same model and settings (the floor), and next to the service's
// recogniser in-process (the floor plus its normalisation), which tells the
// recogniser's share from the service's. The ratios are printed after the runs.
#include <benchmark/benchmark.h>
#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "audio/decode.h"
#include "audio/wav.h"
#include "bench_runs.h"
#include "speech/recognizer.h"
#include "support/clients.h"
#include "support/service_process.h"

namespace {

using namespace orvik;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(IV_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fixture sentence three times over, about ten seconds.
const interview::Pcm& speech() {
  static const interview::Pcm pcm = [] {
    interview::Pcm one = interview::read_wav(fixture("sentence-16k.wav"), 60);
    interview::Pcm three{one.rate, {}};
    for (int i = 0; i < 3; ++i) three.samples.insert(three.samples.end(), one.samples.begin(), one.samples.end());
    return three;
  }();
  return pcm;
}

const std::string& webm() {
  static const std::string bytes = [] {
    const std::string wav = interview::write_wav(speech());
    char folder[] = "/tmp/orvik-iv-bench-XXXXXX";
    if (!mkdtemp(folder)) return std::string();
    const std::string in = std::string(folder) + "/in.wav";
    const std::string out = std::string(folder) + "/out.webm";
    std::ofstream(in, std::ios::binary) << wav;
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -i " + in + " -c:a libopus -b:a 32k " + out;
    std::string encoded;
    if (std::system(command.c_str()) == 0) {
      std::ifstream file(out, std::ios::binary);
      encoded.assign(std::istreambuf_iterator<char>(file), {});
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    ::rmdir(folder);
    return encoded;
  }();
  return bytes;
}

test::ServiceProcess& service() {
  static test::ServiceProcess process;
  return process;
}

std::string form(const std::string& audio, const std::string& type) {
  return "--orvikIVAsr\nContent-Disposition: form-data; name=\"file\"; filename=\"speech.webm\"\nContent-Type: " + type +
         "\n\n" + audio + "\n--orvikIVAsr\nContent-Disposition: form-data; name=\"model\"\n\nsensevoice\n--orvikIVAsr--\n";
}

void BM_ServiceClip(benchmark::State& state, const std::string& type) {
  const std::string body = form(type == "audio/wav" ? interview::write_wav(speech()) : webm(), type);
  auto upload = [&] {
    return test::request(service().port(), "POST", "/api/v1/interview/asr",
                         test::with_key({{"Content-Type", "multipart/form-data; boundary=orvikIVAsr"}}), body,
                         std::chrono::seconds(120));
  };
  if (upload().status != 200) state.SkipWithError("the service did not recognise the clip");  // also loads the model
  for (auto _ : state) benchmark::DoNotOptimize(upload());
  state.counters["audio_s"] = speech().seconds();
}

void BM_DecoderFloor(benchmark::State& state) {
  err_set_logfp(nullptr);
  const char* argv[] = {"-hmm", "/usr/share/pocketsphinx/model/en-us/en-us", "-lm",
                        "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin", "-dict",
                        "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict", "-maxhmmpf", "3000"};
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int>(std::size(argv)), const_cast<char**>(argv), TRUE);
  ps_decoder_t* decoder = ps_init(config);
  const auto& samples = speech().samples;
  for (auto _ : state) {
    ps_start_utt(decoder);
    ps_process_raw(decoder, samples.data(), samples.size(), FALSE, FALSE);
    ps_end_utt(decoder);
    std::int32_t score = 0;
    benchmark::DoNotOptimize(ps_get_hyp(decoder, &score));
  }
  ps_free(decoder);
  cmd_ln_free_r(config);
  state.counters["audio_s"] = speech().seconds();
}

void BM_Recognizer(benchmark::State& state) {
  interview::Recognizer recognizer{interview::SpeechModel{}};
  for (auto _ : state) benchmark::DoNotOptimize(recognizer.transcribe(speech().samples));
  state.counters["audio_s"] = speech().seconds();
}

void print_ratios(const bench::Runs& runs) {
  // Seconds of processing per second of audio; runs are named with their options.
  auto rtf = [&](const std::string& name) -> double {
    for (const auto& [run, result] : runs)
      if (run.rfind(name + "/", 0) == 0) return result.GetAdjustedRealTime() / 1e3 / speech().seconds();  // ms
    return 0;
  };
  const double floor = rtf("decoder_floor");
  std::printf("\nrecognition real-time factor over %.1f s of audio; floor: pocketsphinx's decoder %.3f\n",
              speech().seconds(), floor);
  for (const char* name : {"recognizer", "service_clip/wav", "service_clip/webm"}) {
    const double value = rtf(name);
    if (value > 0 && floor > 0) std::printf("  %-18s %.3f  ratio %.2f\n", name, value, value / floor);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("decoder_floor", BM_DecoderFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("recognizer", BM_Recognizer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("service_clip/wav", BM_ServiceClip, std::string("audio/wav"))
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("service_clip/webm", BM_ServiceClip, std::string("audio/webm"))
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
  return orvik::bench::run_benchmarks(argc, argv, print_ratios);
}
