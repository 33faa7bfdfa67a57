// Clip recognition's real-time factor (processing seconds per second of
// audio): the interview service answering a clip upload, as WAV and as
// WebM, next to pocketsphinx's own decoder over the same PCM in-process
// with the same model and settings (the floor), and next to the service's
// recogniser in-process (the floor plus its normalisation), which tells the
// recogniser's share from the service's.
#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "audio/decode.h"
#include "audio/wav.h"
#include "bench_runs.h"
#include "core/child_process.h"
#include "core/env.h"
#include "core/temp_folder.h"
#include "speech/recognizer.h"
#include "support/clients.h"
#include "support/service_process.h"
#include "support/speech_fixtures.h"

namespace {

using namespace orvik;

// The fixture sentence three times over, about ten seconds.
const interview::Pcm& speech() {
  static const interview::Pcm pcm = [] {
    interview::Pcm one = interview::read_wav(test::speech_fixture("sentence-16k.wav"), 60);
    interview::Pcm three{one.rate, {}};
    for (int i = 0; i < 3; ++i) three.samples.insert(three.samples.end(), one.samples.begin(), one.samples.end());
    return three;
  }();
  return pcm;
}

const std::string& webm() {
  static const std::string bytes = [] {
    const std::string wav = interview::write_wav(speech());
    auto folder = ScratchFolder::create("orvik-iv-bench", "/tmp");
    if (!folder) return std::string();
    const std::string in = (folder->path() / "in.wav").string();
    const std::string out = (folder->path() / "out.webm").string();
    std::ofstream(in, std::ios::binary) << wav;
    ChildProcess::Spec spec;
    spec.program = "ffmpeg";
    spec.arguments = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y",  "-i",
                      in,       "-c:a",     "libopus",   "-b:a",  "32k", out};
    spec.environment = ChildEnvironment::current().entries();
    spec.lookup = ChildProcess::Lookup::path;
    std::string encoded;
    auto encoder = ChildProcess::start(spec);
    if (encoder && encoder->wait().succeeded()) {
      std::ifstream file(out, std::ios::binary);
      encoded.assign(std::istreambuf_iterator<char>(file), {});
    }
    return encoded;
  }();
  return bytes;
}

test::ServiceProcess& service() {
  static test::ServiceProcess process;
  return process;
}

std::string form(const std::string& audio, const std::string& type) {
  return "--orvikIVAsr\nContent-Disposition: form-data; name=\"file\"; filename=\"speech.webm\"\nContent-Type: " +
         type + "\n\n" + audio +
         "\n--orvikIVAsr\nContent-Disposition: form-data; name=\"model\"\n\nsensevoice\n--orvikIVAsr--\n";
}

// One upload of the clip; the service loads its model on the first one.
bench::Sample service_round(const std::string& type) {
  static std::map<std::string, std::string> bodies;
  std::string& body = bodies[type];
  if (body.empty()) body = form(type == "audio/wav" ? interview::write_wav(speech()) : webm(), type);
  auto upload = [&] {
    return test::request(service().port(), "POST", "/api/v1/interview/asr",
                         test::with_key({{"Content-Type", "multipart/form-data; boundary=orvikIVAsr"}}), body,
                         std::chrono::seconds(120));
  };
  return bench::timed([&] {
    if (upload().status != 200) throw std::runtime_error("the service did not recognise the " + type + " clip");
    return speech().seconds();
  });
}

// pocketsphinx's own decoder with the service's model and settings.
bench::Sample decoder_round() {
  static ps_decoder_t* decoder = [] {
    err_set_logfp(nullptr);
    const char* argv[] = {"-hmm",      "/usr/share/pocketsphinx/model/en-us/en-us",
                          "-lm",       "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin",
                          "-dict",     "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict",
                          "-maxhmmpf", "3000"};
    cmd_ln_t* config =
        cmd_ln_parse_r(nullptr, ps_args(), static_cast<int>(std::size(argv)), const_cast<char**>(argv), TRUE);
    return ps_init(config);
  }();
  const auto& samples = speech().samples;
  return bench::timed([&] {
    ps_start_utt(decoder);
    ps_process_raw(decoder, samples.data(), samples.size(), FALSE, FALSE);
    ps_end_utt(decoder);
    std::int32_t score = 0;
    bench::DoNotOptimize(ps_get_hyp(decoder, &score));
    return speech().seconds();
  });
}

bench::Sample recognizer_round() {
  static interview::Recognizer recognizer{interview::SpeechModel{}};
  return bench::timed([&] {
    bench::DoNotOptimize(recognizer.transcribe(speech().samples));
    return speech().seconds();
  });
}

// Seconds of processing per second of audio.
const bench::Unit kRealTimeFactor{"s/audio-s", bench::Better::Lower, 1};

}  // namespace

int main(int argc, char** argv) {
  const bench::Side floor{"pocketsphinx decoder, same PCM and model", decoder_round};
  const std::vector<bench::Figure> figures = {
      {"recognition.recognizer", kRealTimeFactor, {"service recogniser in-process", recognizer_round}, floor},
      {"recognition.service_wav",
       kRealTimeFactor,
       {"service clip upload, WAV", [] { return service_round("audio/wav"); }},
       floor},
      {"recognition.service_webm",
       kRealTimeFactor,
       {"service clip upload, WebM/Opus", [] { return service_round("audio/webm"); }},
       floor},
  };
  std::string filter = argc > 1 ? argv[1] : "";
  for (const bench::Figure& figure : figures)
    if (figure.name.find(filter) != std::string::npos) bench::measure(figure, bench::rounds_from_env({1, 5}));
  return 0;
}
