// Clip recognition: one recording (a multipart form with the parts `file`
// and `model`, as the console sends it, or the bare audio with an audio/*
// content type, as the browser preview sends it) answered with its text.
#include <boost/asio/post.hpp>

#include "audio/decode.h"
#include "service/multipart.h"
#include "service/routes.h"

namespace orvik::interview {

namespace {

using http::Exchange;
using http::Reply;
using http::Request;

constexpr const char* kModel = "pocketsphinx-en-us";

// The recording's bytes, inside the request body.
std::string_view recording_of(const Request& request) {
  std::string type(request.header("Content-Type").value_or(""));
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (type.rfind("audio/", 0) == 0) return request.body();
  if (type.rfind("multipart/form-data", 0) != 0)
    throw BadRequest("需要 multipart/form-data（file 分段）或 audio/* 录音");
  // The parts point into the request body, which outlives this call.
  for (const FormPart& part : parse_multipart(*request.header("Content-Type"), request.body()))
    if (part.name == "file") return part.body;
  throw BadRequest("multipart 缺少 file 分段");
}

void recognise_clip(ServiceState& state, const Request& request, Exchange exchange) {
  std::string_view bytes = recording_of(request);
  if (bytes.empty()) throw BadRequest("录音为空");
  std::shared_ptr<Places::Slot> slot = state.clip_jobs.take();
  if (!slot) throw RouteError(429, "识别请求太多，请稍后再试");
  // The bytes are copied: the request goes once this handler returns.
  boost::asio::post(state.work, [&state, exchange, slot, bytes = std::string(bytes)]() mutable {
    Pcm pcm;
    try {
      pcm = decode_recording(bytes, kRecognitionRate, state.limits.clip_seconds);
    } catch (const AudioError& bad) {
      return exchange.reply(Reply::error(400, bad.what()));
    }
    bytes = {};
    auto samples = std::make_shared<Pcm>(std::move(pcm));
    state.recognizers->acquire(
        state.limits.clip_wait, [&state, exchange, slot, samples](std::optional<RecognizerPool::Lease> lease) {
          if (!lease) {
            if (state.recognizers->unavailable()) return exchange.reply(Reply::error(503, "语音识别模型不可用"));
            return exchange.reply(Reply::error(429, "识别繁忙，请稍后再试"));
          }
          std::string text = (*lease)->transcribe(samples->samples);
          exchange.reply(Reply::json(200, Json{{"text", text},
                                               {"model", kModel},
                                               {"language", "en-US"},
                                               {"duration_ms", static_cast<long>(samples->seconds() * 1000)}}));
        });
  });
}

}  // namespace

void add_clip_route(http::Router& router, ServiceState& state) {
  router.route_async(http::Method::post, std::string(kInterviewPrefix) + "/asr",
                     state.guard.wrap([&state](const Request& r, Exchange e) { recognise_clip(state, r, e); }),
                     http::RouteOptions{state.limits.clip_bytes});
}

}  // namespace orvik::interview
