// The read loop every stream reader shares, over a scripted body whose
// chunks are exactly as given.
#include <gtest/gtest.h>

#include <deque>

#include "net/sse/sse_reader.h"

namespace orvik {
namespace {

class ScriptedBody : public http::Exchange {
 public:
  explicit ScriptedBody(std::deque<std::string> chunks) : chunks_(std::move(chunks)) {}
  const http::ResponseHead& head() const override { return head_; }
  ReadResult read() override {
    if (chunks_.empty()) return End{};
    std::string next = std::move(chunks_.front());
    chunks_.pop_front();
    return Chunk{std::move(next)};
  }
  void abort() override { aborted_ = true; }
  bool aborted() const { return aborted_; }

 private:
  http::ResponseHead head_;
  std::deque<std::string> chunks_;
  bool aborted_ = false;
};

struct Read {
  SseReadEnd end;
  std::vector<std::string> seen;  // event data, "rejected" for a discarded block
};

Read read_all(std::deque<std::string> chunks, std::size_t limit,
              const std::function<SseNext(const std::string&)>& next = {},
              const AbortHandle& abort = make_abort_handle()) {
  Read out;
  out.end = read_sse_stream(std::make_shared<ScriptedBody>(std::move(chunks)), abort, limit, [&](SseParseResult& r) {
    std::string seen = r.kind == SseParseResult::Kind::Rejected ? "rejected" : r.event.data;
    out.seen.push_back(seen);
    return next ? next(seen) : SseNext::Continue;
  });
  return out;
}

TEST(SseReader, TheLimitHoldsExactlyItsBytesAndEndsPastThem) {
  const std::string event = "data: x\n\n";  // 9 bytes
  Read held = read_all({event + "data: y", "\n\n", event}, 16);
  EXPECT_EQ(held.end, SseReadEnd::BodyEnded);
  EXPECT_EQ(held.seen, (std::vector<std::string>{"x", "y", "x"}));

  // One byte more than the limit after a chunk, complete events in it or not.
  Read over = read_all({event, event + event}, 17);
  EXPECT_EQ(over.end, SseReadEnd::Overrun);
  EXPECT_EQ(over.seen, (std::vector<std::string>{"x"}));
  EXPECT_EQ(read_all({event + event}, 18).end, SseReadEnd::BodyEnded);
}

TEST(SseReader, EventsAcrossChunksAndDiscardedBlocksInOrder) {
  std::string big = "data: " + std::string(kSseEventLimit, 'z') + "\n\n";
  Read r = read_all(
      {"da", "ta: 1\r", "\n\r\nda", "ta: 2\n\n" + big.substr(0, 100), big.substr(100) + "data: \xFF\n\ndata: 3\n\n"},
      1 << 20);
  EXPECT_EQ(r.end, SseReadEnd::BodyEnded);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"1", "2", "rejected", "rejected", "3"}));
}

// The events one chunk completes are one batch: its end is told after the
// last of them, and a chunk that completes none tells nothing.
TEST(SseReader, EachChunksEventsEndInOneBatch) {
  std::vector<std::string> seen;
  auto body = std::make_shared<ScriptedBody>(std::deque<std::string>{
      "data: 1\n\ndata: 2\n\nda", "ta: 3\n", "\ndata: 4\n\n", ": only a comment\n\n", "data: 5"});
  SseReadEnd end = read_sse_stream(
      body, make_abort_handle(), 1 << 20,
      [&](SseParseResult& r) {
        seen.push_back(r.event.data);
        return SseNext::Continue;
      },
      [&] { seen.push_back("|"); });
  EXPECT_EQ(end, SseReadEnd::BodyEnded);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "|", "3", "4", "|"}));
}

TEST(SseReader, TheHandlerStopsMidChunk) {
  Read r = read_all({"data: 1\n\ndata: end\n\ndata: 2\n\n", "data: 3\n\n"}, 1 << 20,
                    [](const std::string& seen) { return seen == "end" ? SseNext::Stop : SseNext::Continue; });
  EXPECT_EQ(r.end, SseReadEnd::Stopped);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"1", "end"}));
}

// An abort seen during a hand-over stops the rest of the chunk, and aborts
// the body so a pending read would end.
TEST(SseReader, AnAbortStopsBeforeTheNextHandOver) {
  AbortHandle abort = make_abort_handle();
  auto body = std::make_shared<ScriptedBody>(std::deque<std::string>{"data: 1\n\ndata: 2\n\n", "data: 3\n\n"});
  std::vector<std::string> seen;
  SseReadEnd end = read_sse_stream(body, abort, 1 << 20, [&](SseParseResult& r) {
    seen.push_back(r.event.data);
    abort->abort();
    return SseNext::Continue;
  });
  EXPECT_EQ(end, SseReadEnd::Aborted);
  EXPECT_EQ(seen, std::vector<std::string>{"1"});
  EXPECT_TRUE(body->aborted());

  AbortHandle before = make_abort_handle();
  before->abort();
  EXPECT_EQ(read_all({"data: 1\n\n"}, 64, {}, before).seen, std::vector<std::string>{});
}

}  // namespace
}  // namespace orvik
