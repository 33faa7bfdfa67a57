// The two speech websockets:
//   /asr/stream: streaming recognition. "start" opens an utterance
//     ("started"), audio gives "partial" texts, "stop" the "final" one.
//   /seeduplex/stream: a spoken interview. The service listens all the
//     time, finds each utterance by its pauses ("partial", "final"), and
//     answers in speech: "chat" with each sentence, "audio" with its sound
//     (`b64`, PCM16 at 24 kHz) and "chat_ended" with the whole reply.
// Both greet with "ready" and report trouble as "error" with `message`.
#include <boost/asio/post.hpp>

#include "audio/resample.h"
#include "core/base64.h"
#include "core/utf8.h"
#include "interview/interviewer.h"
#include "service/routes.h"
#include "service/speech_socket.h"
#include "service/spoken.h"
#include "contract/frames.h"
#include "speech/endpointer.h"

namespace orvik::interview {

namespace {

using http::Exchange;
using http::Reply;
using http::Request;

constexpr int kDuplexRate = 24000;
// 4800 samples, so 9600 bytes of PCM16 and 12800 base64 characters in a full event.
constexpr std::size_t kAudioChunk = kDuplexRate / 5;  // 200 ms per "audio" event

// `started` only where the client opens each utterance itself.
enum class Announce { each_utterance, once };

// The socket owns the recognition that these events are given to, so they hold the socket only
// weakly; strong pointers kept there would form a circle. `final` is passed through unwrapped, so
// the caller's lambda must lock its own weak pointer.
LiveRecognition::Events events_for(SpeechSocket* socket, Announce announce,
                                   std::function<void(const std::string&)> final) {
  std::weak_ptr<SpeechSocket> weak = socket->weak_from_this();
  auto with = [weak](auto f) {
    return [weak, f](auto&&... args) {
      if (auto self = weak.lock()) f(*self, args...);
    };
  };
  return LiveRecognition::Events{
      with([announce](SpeechSocket& s) {
        if (announce == Announce::each_utterance) s.send(Json{{"type", frames::asr::kStarted}});
      }),
      with([](SpeechSocket& s, const std::string& text) {
        s.send(Json{{"type", frames::asr::kPartial}, {"text", text}});
      }),
      std::move(final),
      with([](SpeechSocket& s, const std::string& message) { s.send_error(message); }),
  };
}

class AsrSocket : public SpeechSocket {
 public:
  using SpeechSocket::SpeechSocket;

 private:
  // Created on first use, because weak_from_this() gives nothing until a shared_ptr owns the
  // socket, which is not yet so in the constructor. Later utterances reuse the same one.
  LiveRecognition& recognition() {
    if (!recognition_) {
      std::weak_ptr<SpeechSocket> weak = weak_from_this();
      recognition_ = std::make_shared<LiveRecognition>(
          state_.recognizers, work_, state_.limits.stream_wait, state_.limits.utterance_seconds,
          events_for(this, Announce::each_utterance, [weak](const std::string& text) {
            if (auto self = weak.lock()) self->send(Json{{"type", frames::asr::kFinal}, {"text", text}});
          }));
    }
    return *recognition_;
  }

  void on_start(const Json&) override {
    told_to_start_ = false;
    recognition().begin();
  }
  void on_stop() override { recognition().end(); }
  void on_audio(std::vector<std::int16_t> samples) override {
    // feed() runs first whatever the flag says; its false is what sets off the hint. Ten frames
    // refused in a row give one error, and on_start rearms it.
    if (recognition().feed(samples) || told_to_start_) return;
    told_to_start_ = true;  // once, not for every frame
    send_error("请先发送 start 再发送音频");
  }
  void on_closed() override {
    // Tests the pointer instead of calling recognition(), which would create one just to close it.
    if (recognition_) recognition_->close();
  }

  std::shared_ptr<LiveRecognition> recognition_;
  bool told_to_start_ = false;
};

class DuplexSocket : public SpeechSocket {
 public:
  using SpeechSocket::SpeechSocket;
  // Gone before its close came to the work strand (queued work does not
  // keep a socket): the reply being spoken is dropped all the same.
  ~DuplexSocket() override { cancel_->store(true); }

 private:
  void on_start(const Json& message) override {
    // A filled interviewer_ marks the interview as begun. on_stop leaves it filled, so a socket
    // carries one interview and a second start changes nothing but sends an error.
    if (interviewer_) return send_error("已经开始了");
    std::string name;
    if (auto persona = message.find("persona"); persona != message.end() && persona->is_object()) {
      if (auto bot = persona->find("bot_name"); bot != persona->end() && bot->is_string())
        name = first_chars(trim_blanks(bot->get<std::string>()), 32);
      if (auto id = persona->find("voice_id"); id != persona->end() && id->is_string())
        if (auto chosen = state_.voices.find(id->get<std::string>())) voice_ = *chosen;
    }
    if (voice_.id.empty()) voice_ = *state_.voices.resolve("");
    interviewer_.emplace(name);
    std::weak_ptr<SpeechSocket> weak = weak_from_this();
    // Set in the same call as interviewer_, which is why on_audio can test interviewer_ alone
    // before using this pointer.
    recognition_ = std::make_shared<LiveRecognition>(
        state_.recognizers, work_, state_.limits.stream_wait, state_.limits.utterance_seconds,
        events_for(this, Announce::once, [weak](const std::string& text) {
          if (auto self = std::static_pointer_cast<DuplexSocket>(weak.lock())) self->heard(text);
        }));
    // Announce::once keeps the recognition from sending this for each utterance, so it is sent
    // here, ahead of the opening words.
    send(Json{{"type", frames::asr::kStarted}});
    say(interviewer_->open());
  }

  void on_stop() override {
    if (recognition_) recognition_->end();
  }

  void on_audio(std::vector<std::int16_t> samples) override {
    if (!interviewer_) return send_error("请先发送 start 再发送音频");
    // One push can return several events, such as an end and then a start, to be applied in order.
    // A start already carries samples from before the speech was noticed, so they are fed right
    // after begin().
    for (auto& event : endpointer_.push(samples)) {
      switch (event.kind) {
        case Endpointer::Event::Kind::start:
          recognition_->begin();
          recognition_->feed(event.samples);
          break;
        case Endpointer::Event::Kind::audio: recognition_->feed(event.samples); break;
        case Endpointer::Event::Kind::end: recognition_->end(); break;
      }
    }
  }

  void on_closed() override {
    cancel_->store(true);
    if (recognition_) recognition_->close();
  }

  // On the work strand: the final text of one utterance, and the answer.
  void heard(const std::string& text) {
    send(Json{{"type", frames::asr::kFinal}, {"text", text}});
    if (trim_blanks(text).empty() || !interviewer_) return;
    say(interviewer_->answer(text).reply);
  }

  // Only queues the sentences; the callbacks run later on the synthesiser's thread, so they reach
  // the socket through send(), which any thread may call. The whole text is copied into the last
  // callback because `words` may refer to a temporary, as it does when heard() calls.
  void say(const Utterance& words) {
    std::weak_ptr<SpeechSocket> weak = weak_from_this();
    speak(
        state_.synth, words.sentences, voice_.settings, cancel_,
        [weak](const SpokenSentence& sentence) {
          auto self = weak.lock();
          if (!self) return;
          self->send(Json{{"type", frames::asr::kChat}, {"text", sentence.text}});
          if (!sentence.audio) return;
          const Pcm out = resample(*sentence.audio, kDuplexRate);
          // 10000 samples go out as 4800, 4800 and 400.
          for (std::size_t at = 0; at < out.samples.size(); at += kAudioChunk) {
            const std::size_t n = std::min(kAudioChunk, out.samples.size() - at);
            std::string bytes(n * 2, '\0');
            for (std::size_t i = 0; i < n; ++i) {
              // Low byte first. Going through unsigned keeps the sign out of the shift: -2 becomes
              // 0xFFFE and is written as FE FF.
              const auto v = static_cast<std::uint16_t>(out.samples[at + i]);
              bytes[2 * i] = static_cast<char>(v & 0xFF);
              bytes[2 * i + 1] = static_cast<char>(v >> 8);
            }
            self->send(Json{{"type", frames::asr::kAudio}, {"b64", base64_encode(bytes)}, {"rate", kDuplexRate}});
          }
        },
        [weak, text = words.text](SpokenReply) {
          if (auto self = weak.lock()) self->send(Json{{"type", frames::asr::kChatEnded}, {"text", text}});
        });
  }

  std::optional<Interviewer> interviewer_;
  Voice voice_;
  Endpointer endpointer_;
  std::shared_ptr<LiveRecognition> recognition_;
  CancelFlag cancel_ = std::make_shared<std::atomic<bool>>(false);
};

template <class Socket>
http::AsyncHandler socket_route(ServiceState& state) {
  return state.guard.wrap(
      [&state](const Request&, Exchange exchange) {
        if (!exchange.wants_websocket()) return exchange.reply(Reply::error(426, "这里需要 websocket 连接"));
        // Taken before the upgrade, while a refusal can still be an ordinary HTTP reply. The
        // callback and then the socket share the slot, so the place is given back when the last of
        // them goes, even if the upgrade callback is destroyed without running.
        std::shared_ptr<Places::Slot> slot = state.speech_sockets.take();
        if (!slot) return exchange.reply(Reply::error(429, "语音连接太多，请稍后再试"));
        exchange.upgrade([&state, slot](std::shared_ptr<http::WebSocket> ws) {
          // The socket has to be owned by a shared_ptr for weak_from_this() to work. This pointer
          // is a temporary, so from here on the socket lives only through what start() leaves
          // holding it.
          std::make_shared<Socket>(std::move(ws), state, slot)->start();
        });
      },
      KeyPlaces::header_or_query);
}

}  // namespace

void add_speech_socket_routes(http::Router& router, ServiceState& state) {
  router.route_async(http::Method::get, std::string(kInterviewPrefix) + "/asr/stream", socket_route<AsrSocket>(state));
  router.route_async(http::Method::get, std::string(kInterviewPrefix) + "/seeduplex/stream",
                     socket_route<DuplexSocket>(state));
}

}  // namespace orvik::interview
