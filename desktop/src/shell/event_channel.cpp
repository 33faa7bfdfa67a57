/*
 * Queues JSON items for the page and hands them over in batches, either as the answer to a waiting
 * request or carried by a held reply. Items and replies share one queue, so a reply is sent only
 * after the items offered before it. Frames of handed items are kept until the next request, a
 * page change or close.
 */
#include "shell/event_channel.h"

#include <utility>
#include <vector>

namespace orvik::shell {

void EventChannel::offer(std::string items_json, FramesTaken taken) {
  if (closed_) return;  // `taken` frees its room here
  waiting_.push_back(Waiting{std::move(items_json), std::move(taken), {}});
  if (request_) {
    // Moved out and cleared before the call, so a new request made from within the answer is not
    // lost.
    Answer answer = std::move(*request_);
    request_.reset();
    answer(take(kAnswerBytes));
    send_held();
  }
}

void EventChannel::request(Answer answer) {
  if (closed_) return;
  handed_frames_.release();
  if (waiting_.empty()) {
    request_ = std::move(answer);
  } else {
    request_.reset();
    answer(take(kAnswerBytes));
    send_held();
  }
}

void EventChannel::reply(Page caller, Carry send) {
  if (caller != page_ || closed_) {
    send(std::nullopt);
    return;
  }
  waiting_.push_back(Waiting{{}, {}, std::move(send)});
  send_held();
}

void EventChannel::page_changed() {
  // A reply still to come from the old page no longer matches and is sent with nothing; waiting
  // items stay for the new page.
  ++page_;
  request_.reset();
  handed_frames_.release();
  // the replaced document's held replies take none of what waits for the new one
  std::vector<Carry> replaced;
  std::deque<Waiting> kept;
  for (Waiting& left : waiting_) {
    if (left.held) {
      replaced.push_back(std::move(left.held));
    } else {
      kept.push_back(std::move(left));
    }
  }
  waiting_ = std::move(kept);
  for (Carry& send : replaced) send(std::nullopt);
}

void EventChannel::close() {
  closed_ = true;
  request_.reset();
  std::deque<Waiting> gone = std::exchange(waiting_, {});
  handed_frames_.release();
  // the held replies end answered, with nothing for a page that is gone
  for (Waiting& left : gone)
    if (left.held) left.held(std::nullopt);
}

std::string EventChannel::take(std::size_t most) {
  std::string batch = "[";
  // The first item is taken whatever its size, so an oversized one cannot block the queue. The
  // last comma and bracket are not counted: with `most` 10, items of 4 and 5 bytes both fit and
  // give 12 bytes.
  while (!waiting_.empty() && !waiting_.front().held &&
         (batch.size() == 1 || batch.size() + waiting_.front().items.size() <= most)) {
    if (batch.size() > 1) batch += ',';
    batch += waiting_.front().items;
    handed_frames_.append(std::move(waiting_.front().frames));
    waiting_.pop_front();
  }
  batch += ']';
  return batch;
}

void EventChannel::send_held() {
  for (;;) {
    std::size_t before = 0;
    auto held = waiting_.begin();
    // One extra byte per item covers its separator, so all items counted here fit in one take(),
    // which then stops right at the held reply. With more ahead, the reply waits for further
    // requests to drain them.
    for (; held != waiting_.end() && !held->held && before <= kAnswerBytes; ++held) before += held->items.size() + 1;
    if (held == waiting_.end() || !held->held || before > kAnswerBytes) return;
    std::optional<std::string> carried;
    if (held != waiting_.begin()) carried = take(kAnswerBytes);
    Carry send = std::move(waiting_.front().held);
    waiting_.pop_front();
    send(carried);
  }
}

}  // namespace orvik::shell
