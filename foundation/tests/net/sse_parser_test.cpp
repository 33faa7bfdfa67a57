// The event-stream parser, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/sse/sse_parser.h"

namespace orvik {
namespace {

using Kind = SseParseResult::Kind;
using namespace std::string_literals;

// One result as text: "E[name|data|id]", "E[name|data|-]" without id, "R" rejected.
std::string describe(const SseParseResult& r) {
  if (r.kind == Kind::Rejected) return "R";
  return "E[" + r.event.event + "|" + r.event.data + "|" + r.event.id.value_or("-") + "]";
}

// What the parser handed over, as text, and the bytes it left in the buffer.
struct Parsed {
  std::vector<std::string> results;
  std::string rest;
};

// Parses until Incomplete. A dropped block gives no result but its bytes are still used up:
// "data:\n\n" ends with no results and an empty rest.
Parsed parse_all(const std::string& input) {
  SseBuffer buffer;
  buffer.append(input);
  Parsed out;
  for (;;) {
    auto r = parse_sse_event(buffer);
    if (r.kind == Kind::Incomplete) break;
    out.results.push_back(describe(r));
  }
  out.rest = std::string(buffer.view());
  return out;
}

struct Case {
  const char* label;
  std::string input;
  std::vector<std::string> results;
  std::string rest;
};

// An event is handed over when it has a name or data; an id alone is not enough. Data lines are
// joined with LF, so two empty ones give "\n", which counts as data, while a single empty one does
// not.
TEST(SseParser, ByteTable) {
  // A lone CR counts when looking for the blank line but does not split fields: "data: a\revent:
  // b" is one data line. A final CR CR waits, because an LF may follow and belongs to it: with "X"
  // next the event ends and X stays, with LF next the LF goes too. The NUL case needs its s
  // suffix, or the input would end at the NUL. The byte-order mark is a literal of its own, since
  // the "da" of "data" would be read as more hex digits of \xBF.
  const std::vector<Case> cases = {
      {"empty buffer", "", {}, ""},
      {"no blank line yet", "data: a\n", {}, "data: a\n"},
      {"LF event", "data: a\n\n", {"E[|a|-]"}, ""},
      {"CR LF event", "data: a\r\n\r\n", {"E[|a|-]"}, ""},
      {"only the first event's bytes go", "data: a\n\ndata: b", {"E[|a|-]"}, "data: b"},
      {"lone CR then CR then a byte", "data: a\r\rX", {"E[|a|-]"}, "X"},
      {"ends in CR CR: may still be CR LF", "data: a\r\r", {}, "data: a\r\r"},
      {"lone CR CR LF", "data: a\r\r\n", {"E[|a|-]"}, ""},
      {"lone CR inside an event joins the fields", "data: a\revent: b\n\n", {"E[|a\revent: b|-]"}, ""},
      {"one blank after the colon dropped",
       "data:a\n\ndata: a\n\ndata:  a\n\n",
       {"E[|a|-]", "E[|a|-]", "E[| a|-]"},
       ""},
      {"data lines join with LF", "data: a\ndata: b\n\n", {"E[|a\nb|-]"}, ""},
      {"two empty data lines", "data\ndata:\n\n", {"E[|\n|-]"}, ""},
      {"empty data without name dropped", "data:\n\ndata: next\n\n", {"E[|next|-]"}, ""},
      {"dropped then incomplete", "data:\n\n", {}, ""},
      {"name without data", "event: ping\n\n", {"E[ping||-]"}, ""},
      {"last event name wins; empty empties", "event: a\nevent:\ndata: d\n\n", {"E[|d|-]"}, ""},
      {"empty id keeps the first", "id: 7\nid:\ndata: d\n\n", {"E[|d|7]"}, ""},
      {"id with NUL ignored", "id: 1\nid: 2\0x\ndata: d\n\n"s, {"E[|d|1]"}, ""},
      {"no id carried to the next event", "id: 5\ndata: a\n\ndata: b\n\n", {"E[|a|5]", "E[|b|-]"}, ""},
      {"id without name and data dropped", "id: 9\n\ndata: b\n\n", {"E[|b|-]"}, ""},
      {"comments and retry change nothing", ": hi\nretry: 10\ndata: a\n: x\n\n", {"E[|a|-]"}, ""},
      {"comments only dropped", ": one\n: two\n\n", {}, ""},
      {"leading blank lines skipped", "\n\r\n\rdata: a\n\n", {"E[|a|-]"}, ""},
      {"field names are case-sensitive", "Data: a\n DATA: b\nevent: e\n\n", {"E[e||-]"}, ""},
      {"byte-order mark hides the first field",
       "\xEF\xBB\xBF"
       "data: a\nevent: e\n\n",
       {"E[e||-]"},
       ""},
      {"not UTF-8 rejected, next goes on", "data: \xC3\x28\n\ndata: ok\n\n", {"R", "E[|ok|-]"}, ""},
      {"surrogate rejected", "data: \xED\xA0\x80\n\ndata: ok\n\n", {"R", "E[|ok|-]"}, ""},
      {"fields without colon", "data\ndata\nevent\n\n", {"E[|\n|-]"}, ""},
  };
  for (const auto& c : cases) {
    Parsed p = parse_all(c.input);
    EXPECT_EQ(p.results, c.results) << c.label;
    EXPECT_EQ(p.rest, c.rest) << c.label;
  }
}

// An event's text counts its last line end, not the blank line.
TEST(SseParser, SizeLimitCountsTheTextBeforeTheBlankLine) {
  // The 1 taken off is the LF that ends the data line. For size 20 that is 6 bytes of prefix, 13
  // of x and the LF, followed by the LF of the blank line, which does not count. The size must be
  // at least 7, or the unsigned subtraction wraps.
  auto event_of_text_size = [](std::size_t size) {
    std::string prefix = "data: ";
    return prefix + std::string(size - prefix.size() - 1, 'x') + "\n\n";
  };
  struct Limit {
    std::size_t text;
    std::vector<std::string> first;
  };
  // The limit itself still passes and one byte more is rejected. In both cases the event after it
  // must come through.
  for (const Limit& l : {Limit{kSseEventLimit, {"E"}}, Limit{kSseEventLimit + 1, {"R"}}}) {
    Parsed p = parse_all(event_of_text_size(l.text) + "data: after\n\n");
    ASSERT_EQ(p.results.size(), 2u) << l.text;
    // Just the first letter is compared, as the full description would be as long as the event.
    EXPECT_EQ(p.results[0].substr(0, 1), l.first[0]) << l.text;
    EXPECT_EQ(p.results[1], "E[|after|-]") << l.text;
  }
  // Without its blank line a long event waits, whatever its size.
  std::string pending = "data: " + std::string(kSseEventLimit * 2, 'x') + "\n";
  // Nothing is rejected or removed until the end of the event is known, so every pending byte is
  // still in the buffer.
  EXPECT_EQ(parse_all(pending).rest.size(), pending.size());
}

// Any split of a stream into pieces gives the same events as the whole.
TEST(SseParser, PieceBoundariesDoNotMatter) {
  // Four blocks but three events, as the block with only a comment is dropped. The pieces cut
  // through CR LF pairs, the CR CR and the three bytes of the last character.
  const std::string stream = "id: 1\r\ndata: {\"a\":1}\r\n\r\nevent: x\rdata: y\r\r: c\n\ndata: \xE4\xB8\xAD\n\n";
  const auto whole = parse_all(stream).results;
  ASSERT_EQ(whole.size(), 3u);
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    SseBuffer buffer;
    std::vector<std::string> results;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      buffer.append(std::string_view(stream).substr(at, piece));
      // Drained after each piece, so whatever an unfinished event needs must survive in the buffer
      // between calls.
      for (auto r = parse_sse_event(buffer); r.kind != Kind::Incomplete; r = parse_sse_event(buffer))
        results.push_back(describe(r));
    }
    EXPECT_EQ(results, whole) << "piece " << piece;
  }
}

}  // namespace
}  // namespace orvik
