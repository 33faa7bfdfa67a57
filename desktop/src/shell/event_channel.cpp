#include "shell/event_channel.h"

#include <utility>

namespace orvik::shell {

void EventChannel::offer(std::string items_json, FramesTaken taken) {
  if (closed_) return;  // `taken` frees its room here
  if (waiting_.empty()) {
    waiting_ = std::move(items_json);
  } else {
    waiting_ += ',';
    waiting_ += items_json;
  }
  waiting_frames_.append(std::move(taken));
  if (request_) {
    Answer answer = std::move(*request_);
    request_.reset();
    hand_over(answer);
  }
}

void EventChannel::request(Answer answer) {
  if (closed_) return;
  handed_frames_.release();
  if (waiting_.empty()) {
    request_ = std::move(answer);
  } else {
    request_.reset();
    hand_over(answer);
  }
}

std::optional<std::string> EventChannel::take_waiting(Page caller) {
  if (caller != page_) return std::nullopt;
  return take_all();
}

std::optional<std::string> EventChannel::take_all() {
  if (waiting_.empty()) return std::nullopt;
  std::string batch;
  batch.reserve(waiting_.size() + 2);
  batch += '[';
  batch += waiting_;
  batch += ']';
  waiting_ = {};
  handed_frames_.append(std::move(waiting_frames_));
  return batch;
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
  waiting_frames_.release();
  handed_frames_.release();
}

void EventChannel::hand_over(const Answer& answer) {
  if (std::optional<std::string> batch = take_all()) answer(*batch);
}

}  // namespace orvik::shell
