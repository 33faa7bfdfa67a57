// Event-stream throughput.
//
// sse.parse: the parser fed in 16 KiB pieces, as a reader feeds it, next to
// a plain correct splitter fed the same pieces that does the same work: the
// same line rules (LF, CR LF, a lone CR ending lines only while
// the end of an event is sought), the same UTF-8 check of every event, the
// same field rules and the same per-event strings. Both must find the same
// events, or the bench stops. sse.parse_large: the same over events of
// 128-250 KiB, each arriving in many pieces, as audio does in turn streams.
//
// sse.frames: frames per second from the loopback backend to the app-event
// sink (transport, parser, frame building, frame buffer, emission), next to
// one thread doing the same work plainly with code of its own: libcurl
// reading the same body, the floors' splitter, each event's data read as
// JSON and the same payload text written and handed to the sink.
#include <cstring>
#include <deque>
#include <mutex>
#include <memory>
#include <stdexcept>

#include "bench_runs.h"
#include "commands/neural/frame_buffer.h"
#include "commands/neural/neural_frame.h"
#include "commands/neural/subscription_start.h"
#include "loopback_streams.h"
#include "net/sse/sse_parser.h"
#include "neural_stream.h"
#include "plain_frames.h"
#include "plain_splitter.h"
#include "streams/streams.h"

namespace {

using namespace orvik;
using bench::DoNotOptimize;
using bench::Figure;
using bench::neural_stream;

constexpr std::size_t kPiece = 16 * 1024;

constexpr std::size_t kParseEvents = 60000;  // about 11 MB

const std::string& recorded_stream() {
  static const std::string stream = neural_stream(kParseEvents);
  return stream;
}

// Events of 128-250 KiB: mostly one JSON line of base64 audio, some with
// CR LF, some with their data over several lines, some with text that is not
// ASCII, so that code points and line ends fall across pieces.
std::string large_event_stream(std::size_t events) {
  static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t seed = 12345;
  for (std::size_t i = 1; i <= events; ++i) {
    const std::size_t size = 128 * 1024 + (i * 7919) % (122 * 1024);
    std::string audio;
    audio.reserve(size);
    while (audio.size() < size) {
      seed = seed * 1103515245 + 12345;
      audio += kBase64[(seed >> 16) % 64];
    }
    const char* eol = i % 5 == 0 ? "\r\n" : "\n";
    out += std::string("id: ") + std::to_string(i) + eol + "event: turn.audio" + eol;
    if (i % 4 == 0) {
      // the text, then the audio in four data lines
      out += std::string("data: {\"text\":\"第") + std::to_string(i) + "段语音转写，能力编排\"," + eol;
      const std::size_t quarter = audio.size() / 4;
      for (std::size_t q = 0; q < 4; ++q)
        out += "data: " + audio.substr(q * quarter, q == 3 ? std::string::npos : quarter) + eol;
      out += std::string("data: }") + eol + eol;
    } else {
      out += "data: {\"seq\":" + std::to_string(i) + ",\"label\":\"语音片段\",\"audio\":\"" + audio + "\"}" + eol + eol;
    }
  }
  return out;
}

constexpr std::size_t kLargeEvents = 60;  // about 11 MB

const std::string& large_stream() {
  static const std::string stream = large_event_stream(kLargeEvents);
  return stream;
}

// What both sides found: the number of events and a sum over their strings.
struct Found {
  std::size_t events = 0;
  std::size_t bytes = 0;
  template <class Event>
  void add(const Event& e) {
    ++events;
    bytes += e.event.size() + e.data.size() + (e.id ? e.id->size() : 0);
  }
};

Found parse_in_pieces(const std::string& stream) {
  Found found;
  SseBuffer buffer;
  for (std::size_t at = 0; at < stream.size(); at += kPiece) {
    buffer.append(std::string_view(stream).substr(at, kPiece));
    for (auto r = parse_sse_event(buffer); r.kind != SseParseResult::Kind::Incomplete; r = parse_sse_event(buffer))
      if (r.kind == SseParseResult::Kind::Event) found.add(r.event);
  }
  return found;
}

// The floor: the floors' own splitter, fed the same pieces.
Found plain_in_pieces(const std::string& stream) {
  bench::PlainSplitter splitter;
  Found found;
  for (std::size_t at = 0; at < stream.size(); at += kPiece)
    splitter.feed(std::string_view(stream).substr(at, kPiece), [&](const bench::PlainEvent& e) { found.add(e); });
  return found;
}

void same_events(const Found& a, const Found& b, std::size_t events) {
  if (a.events != events) throw std::runtime_error("the parser found " + std::to_string(a.events) + " events");
  if (a.events != b.events || a.bytes != b.bytes)
    throw std::runtime_error("parser and floor found different events: " + std::to_string(a.events) + " vs " +
                             std::to_string(b.events));
}

Figure parse_figure(const std::string& name, const std::string& stream, std::size_t events) {
  same_events(parse_in_pieces(stream), plain_in_pieces(stream), events);
  auto rounds = [&stream](auto parse) {
    return [&stream, parse] {
      return bench::timed([&] {
        for (int i = 0; i < 8; ++i) DoNotOptimize(parse(stream));
        return 8.0 * static_cast<double>(stream.size());
      });
    };
  };
  return {name,
          bench::kGBps,
          {"parse_sse_event, 16 KiB pieces", rounds([](const std::string& s) { return parse_in_pieces(s); })},
          {"plain splitter, same pieces, rules, UTF-8, strings",
           rounds([](const std::string& s) { return plain_in_pieces(s); })}};
}

constexpr std::size_t kStreamEvents = 20000;

const std::string& served_stream() {
  static const std::string stream = neural_stream(kStreamEvents);
  return stream;
}

bench::StreamRig& frame_rig() {
  static bench::StreamRig rig(served_stream(), std::make_shared<Streams>());
  return rig;
}

// A round is one subscription from its connect to its closing frame.
void start_reader(App& app, std::unique_ptr<http::Exchange> body) {
  start_subscription(app, "main", "bench", std::nullopt, std::move(body));
}

bench::Sample frames_round() { return bench::reader_round(frame_rig(), kStreamEvents, start_reader); }

// The floor also keeps the last frames for replay, as the reader does, in a
// list of its own.
class PlainFrames {
 public:
  explicit PlainFrames(std::string handle) : handle_(std::move(handle)) {}

  std::shared_ptr<const std::string> operator()(const bench::PlainEvent& e, std::uint64_t frames) {
    if (e.id) cursor_ = e.id;
    auto frame = std::make_shared<const std::string>(
        bench::plain_neural_frame({handle_, e.event, e.id, cursor_, frames, 0}, bench::plain_data_json(e.data)));
    std::lock_guard lock(kept_lock_);
    if (kept_.size() >= FrameBuffer::kCapacity) kept_.pop_front();
    kept_.push_back(frame);
    return frame;
  }

 private:
  std::string handle_;
  std::deque<std::shared_ptr<const std::string>> kept_;
  std::mutex kept_lock_;
  std::optional<std::string> cursor_;
};

bench::Sample plain_frames_round() {
  PlainFrames frames("sse-1");
  return bench::plain_round(frame_rig(), kStreamEvents, "neural-frame", std::ref(frames));
}

// The reader's handle counts up from one subscription to the next.
void same_frames() {
  PlainFrames frames("sse-1");
  bench::same_frames(frame_rig(), kStreamEvents, start_reader, "neural-frame", std::ref(frames));
}

}  // namespace

int main(int argc, char** argv) {
  same_frames();
  return orvik::bench::run_figures(argc, argv,
                                   {parse_figure("sse.parse", recorded_stream(), kParseEvents),
                                    parse_figure("sse.parse_large", large_stream(), kLargeEvents),
                                    {"sse.frames",
                                     bench::kPerSecond,
                                     {"backend to event sink, reader thread", frames_round},
                                     {"one thread: libcurl, own splitter and frames, sink", plain_frames_round}}});
}
