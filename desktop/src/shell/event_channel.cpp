#include "shell/event_channel.h"

#include <limits>
#include <utility>

namespace orvik::shell {

void EventChannel::offer(std::string items_json, FramesTaken taken) {
  if (closed_) return;  // `taken` frees its room here
  waiting_.push_back(Waiting{std::move(items_json), std::move(taken)});
  if (request_) {
    Answer answer = std::move(*request_);
    request_.reset();
    answer(take(kAnswerBytes));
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
  }
}

std::optional<std::string> EventChannel::take_waiting(Page caller) {
  if (caller != page_ || waiting_.empty()) return std::nullopt;
  return take(std::numeric_limits<std::size_t>::max());
}

void EventChannel::page_changed() {
  ++page_;
  request_.reset();
  handed_frames_.release();
}

void EventChannel::close() {
  closed_ = true;
  request_.reset();
  waiting_.clear();
  handed_frames_.release();
}

std::string EventChannel::take(std::size_t most) {
  std::string batch = "[";
  do {
    if (batch.size() > 1) batch += ',';
    batch += waiting_.front().items;
    handed_frames_.append(std::move(waiting_.front().frames));
    waiting_.pop_front();
  } while (!waiting_.empty() && batch.size() + waiting_.front().items.size() <= most);
  batch += ']';
  return batch;
}

}  // namespace orvik::shell
