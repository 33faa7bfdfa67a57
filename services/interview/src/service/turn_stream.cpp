// The streamed turn: the same turn as POST /turn, its reply sent as
// server-sent events while it is being spoken:
//   turn.thinking, then per sentence turn.reply.delta, turn.sentence and
//   (when spoken) turn.tts once and its audio in one or more turn.audio,
//   then turn.track, turn.reply and turn.done.
// A later turn or an interruption of the session ends it with
// turn.interrupted, the end of the session with turn.error.
#include <algorithm>
#include <chrono>
#include <mutex>

#include "audio/wav.h"
#include "contract/frames.h"
#include "core/base64.h"
#include "core/utf8.h"
#include "http/event_stream.h"
#include "service/replies.h"
#include "service/routes.h"
#include "service/spoken.h"

namespace orvik::interview {

namespace {

using http::Exchange;
using http::Reply;
using http::Request;

// A sentence's audio goes out in runs of this many samples at most: as base64
// WAV about 128 KiB an event, well inside what the console takes in one
// (256 KiB) and holds unread (512 KiB), whatever the sentence's length.
constexpr std::size_t kAudioEventSamples = 48000;

class TurnStream : public TurnInFlight, public std::enable_shared_from_this<TurnStream> {
 public:
  TurnStream(std::shared_ptr<http::EventStream> out, std::shared_ptr<Places::Slot> slot, int turn_id)
      : out_(std::move(out)),
        slot_(std::move(slot)),
        turn_id_(turn_id),
        cancel_(std::make_shared<std::atomic<bool>>(false)) {}

  const CancelFlag& cancel() const { return cancel_; }

  void watch_client() {
    std::weak_ptr<TurnStream> weak = weak_from_this();
    out_->on_end([weak](http::StreamEnd) {
      if (auto self = weak.lock()) self->stop();
    });
  }

  // False once the stream has ended.
  bool send(std::string_view event, const Json& data) {
    std::lock_guard lock(mutex_);
    return send_locked(event, data);
  }

  void speaking() {
    std::lock_guard lock(mutex_);
    stage_ = "speaking";
  }

  void finish(std::string_view event, const Json& data) {
    std::lock_guard lock(mutex_);
    if (send_locked(event, data)) end_locked();
  }

  void interrupted(std::optional<long> played_ms) override {
    std::lock_guard lock(mutex_);
    Json data{{"stage", stage_}, {"turn_id", turn_id_}};
    if (played_ms) data["played_ms"] = *played_ms;
    if (send_locked(frames::turn::kInterrupted, data)) end_locked();
  }

  void session_gone() override { finish(frames::turn::kError, Json{{"http", 404}, {"detail", "这场访谈已经结束"}}); }

 private:
  bool send_locked(std::string_view event, const Json& data) {
    if (ended_) return false;
    if (!out_->send(event, data)) end_locked();
    return !ended_;
  }

  void end_locked() {
    if (ended_) return;
    ended_ = true;
    cancel_->store(true);  // synthesis still queued for this turn is skipped
    out_->close();
    slot_.reset();
  }

  void stop() {
    std::lock_guard lock(mutex_);
    end_locked();
  }

  std::shared_ptr<http::EventStream> out_;
  std::shared_ptr<Places::Slot> slot_;
  const int turn_id_;
  CancelFlag cancel_;
  std::mutex mutex_;
  bool ended_ = false;
  std::string stage_ = "thinking";
};

// The turn's events: its reply sentence by sentence, each with its audio
// when spoken, then its outcome.
void send_turn(ServiceState& state, const std::shared_ptr<TurnStream>& stream, const Turn& turn, const Voice& voice,
               bool synth, bool once, std::chrono::steady_clock::time_point began) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  if (!stream->send(frames::turn::kThinking, Json{{"elapsed_ms", elapsed.count()}})) return;

  std::vector<std::string> sentences = once ? std::vector<std::string>{turn.reply.text} : turn.reply.sentences;
  struct Progress {
    std::string so_far;
    int index = 0;
    int pieces = 0;
    bool voiced = false;
  };
  auto progress = std::make_shared<Progress>();
  auto each = [stream, progress, synth, voice, chars = utf8_length(turn.reply.text)](const SpokenSentence& s) {
    progress->so_far += s.text;
    const int i = progress->index++;
    stream->send(frames::turn::kReplyDelta, Json{{"text", s.text}, {"so_far", progress->so_far}});
    stream->send(frames::turn::kSentence, Json{{"index", i}, {"text", s.text}});
    if (!synth || !s.audio) return;
    if (!progress->voiced) {
      progress->voiced = true;
      stream->speaking();
      stream->send(frames::turn::kTts,
                   Json{{"voice", voice.id}, {"speech_rate", voice.settings.words_per_minute}, {"chars", chars}});
    }
    for (const Pcm& piece : audio_pieces(*s.audio, kAudioEventSamples))
      stream->send(frames::turn::kAudio, Json{{"data", base64_encode(write_wav(piece))}, {"seq", ++progress->pieces}});
  };
  auto done = [stream, synth, voice, said = turn.reply, outcome = turn_outcome(turn)](SpokenReply spoken) mutable {
    stream->send(
        frames::turn::kTrack,
        Json{{"track",
              Json{{"subtitle", spoken.subtitle()}, {"voice", voice.id}, {"duration_ms", spoken.duration_ms()}}}});
    stream->send(frames::turn::kReply, Json{{"text", said.text},
                                            {"turn_id", outcome["turn_id"]},
                                            {"phase", outcome["phase"]},
                                            {"emotion", said.emotion},
                                            {"emotion_intensity", said.intensity}});
    Json data = std::move(outcome);
    data["duration_ms"] = spoken.duration_ms();
    if (synth && !std::all_of(spoken.sentences().begin(), spoken.sentences().end(),
                              [](const SpokenSentence& s) { return s.audio.has_value(); }))
      data["degrade"] = "语音合成暂不可用，改为字幕";
    stream->finish(frames::turn::kDone, data);
  };
  if (synth) {
    speak(state.synth, std::move(sentences), voice.settings, stream->cancel(), each, done);
  } else {
    SpokenReply spoken;
    for (auto& s : sentences) each(spoken.add(std::move(s), std::nullopt));
    done(std::move(spoken));
  }
}

void stream_turn(ServiceState& state, const Request& request, Exchange exchange) {
  const auto began = std::chrono::steady_clock::now();
  const std::optional<std::string> once_text = request.query_value("once");
  if (once_text && *once_text != "0" && *once_text != "1") throw BadRequest("once 需为 0 或 1");
  const bool once = once_text == "1";
  Json body = body_object(request);
  std::shared_ptr<Session> session = session_or_404(state, required_text(body, "session_id", 64));
  std::string text(trim_blanks(required_text(body, "text", 2000)));
  if (text.empty()) throw BadRequest("text 不能为空");
  text_member(body, "modality", 16);
  Voice voice = voice_of(state, body);
  bool synth = true;
  if (auto it = body.find("synth"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean()) throw BadRequest("synth 需为布尔值");
    synth = it->get<bool>();
  }
  std::shared_ptr<Places::Slot> slot = state.turn_streams.take();
  if (!slot) throw RouteError(429, "同时进行的回合太多，请稍后再试");

  auto out = http::EventStream::open(exchange);
  std::shared_ptr<TurnInFlight> superseded;
  std::shared_ptr<TurnStream> stream;
  {
    std::lock_guard lock(session->mutex);
    superseded = session->in_flight.lock();
    Turn turn = session->interviewer.answer(text);
    stream = std::make_shared<TurnStream>(out, std::move(slot), turn.turn_id);
    session->in_flight = stream;
    // Nothing is said of the turn until its answer is kept: a turn the
    // client heard of is there after a restart.
    state.sessions.keep(*session, [&state, stream, turn, voice, synth, once, began] {
      send_turn(state, stream, turn, voice, synth, once, began);
    });
  }
  if (superseded) superseded->interrupted(std::nullopt);
  stream->watch_client();
}

}  // namespace

void add_turn_stream_route(http::Router& router, ServiceState& state) {
  router.route_async(http::Method::post, std::string(kInterviewPrefix) + "/turn/stream",
                     state.guard.wrap([&state](const Request& r, Exchange e) { stream_turn(state, r, e); }));
}

}  // namespace orvik::interview
