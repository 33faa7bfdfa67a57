// libFuzzer target: the event-stream parser, fed as the network feeds it.
// Input: one byte K (mod 16), K piece lengths (one byte each, used in turn
// until the stream is used up; 0 is an empty read), then the stream. The
// events, the discarded blocks and the bytes left over must be those of the
// whole stream in one piece, and every event's data must make an app-event
// frame's JSON: the data read and written again, or its text as "raw".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.h"
#include "core/json_write.h"
#include "core/utf8.h"
#include "net/sse/sse_frame.h"
#include "net/sse/sse_parser.h"

namespace {

using orvik::SseBuffer;
using orvik::SseParseResult;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "sse fuzz: %s\n", what);
  std::abort();
}

void drain(SseBuffer& buffer, std::vector<SseParseResult>& results) {
  for (auto parsed = orvik::parse_sse_event(buffer); parsed.kind != SseParseResult::Kind::Incomplete;
       parsed = orvik::parse_sse_event(buffer))
    results.push_back(std::move(parsed));
}

bool same(const SseParseResult& a, const SseParseResult& b) {
  return a.kind == b.kind && a.event.event == b.event.event && a.event.data == b.event.data && a.event.id == b.event.id;
}

void check_event(const orvik::SseEvent& event) {
  if (event.event.empty() && event.data.empty()) fault("an event without name and data");
  if (!orvik::is_valid_utf8(event.event) || !orvik::is_valid_utf8(event.data) ||
      (event.id && !orvik::is_valid_utf8(*event.id)))
    fault("an event that is not UTF-8");
  if (event.id && (event.id->empty() || event.id->find('\0') != std::string::npos))
    fault("an empty id or one with NUL");
  const std::string frame_data = orvik::event_data_json(event.data);
  if (!orvik::read_json(frame_data)) fault("the data's frame JSON does not read back");
  std::string expected;
  if (auto read = orvik::read_json(event.data)) {
    expected = read->dump();
  } else {
    expected = "{\"raw\":";
    orvik::append_json_string(expected, event.data);
    expected += '}';
  }
  if (frame_data != expected) fault("the data's frame JSON is not the data read and written again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t cut_count = std::min<std::size_t>(data[0] % 16, size - 1);
  std::vector<std::size_t> cuts(data + 1, data + 1 + cut_count);
  std::string_view stream(reinterpret_cast<const char*>(data) + 1 + cut_count, size - 1 - cut_count);

  SseBuffer whole_buffer;
  std::vector<SseParseResult> whole;
  whole_buffer.append(stream);
  drain(whole_buffer, whole);

  bool cuts_move = false;
  for (std::size_t cut : cuts) cuts_move = cuts_move || cut > 0;
  if (!cuts_move) cuts.assign(1, stream.size() + 1);
  SseBuffer pieces_buffer;
  std::vector<SseParseResult> pieces;
  for (std::size_t at = 0, next = 0; at < stream.size(); next = (next + 1) % cuts.size()) {
    std::size_t length = std::min(cuts[next], stream.size() - at);
    pieces_buffer.append(stream.substr(at, length));
    at += length;
    drain(pieces_buffer, pieces);
  }

  if (whole.size() != pieces.size()) fault("another number of results in pieces");
  for (std::size_t i = 0; i < whole.size(); ++i)
    if (!same(whole[i], pieces[i])) fault("another result in pieces");
  if (whole_buffer.view() != pieces_buffer.view()) fault("other bytes left over in pieces");
  for (const auto& result : whole)
    if (result.kind == SseParseResult::Kind::Event) check_event(result.event);
  return 0;
}
