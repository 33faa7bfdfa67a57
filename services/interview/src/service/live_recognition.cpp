/*
 * Takes one utterance at a time from idle through waiting to live and back. begin() asks the pool
 * for a recogniser, feed() stores samples until arrived() brings it, and end() either finishes at
 * once or leaves a mark for arrived() to finish. The state has no lock and counts on the strand
 * instead, which is why the pool's callback posts its result there.
 */
#include "service/live_recognition.h"

#include <boost/asio/post.hpp>

namespace orvik::interview {

void LiveRecognition::begin() {
  if (closed_) return;
  if (state_ != State::idle) return events_.error("识别已在进行中");
  state_ = State::waiting;
  end_when_live_ = false;
  heard_ = 0;
  backlog_.clear();
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<LiveRecognition> weak = weak_from_this();
  pool_->acquire(wait_, [weak, strand = strand_, generation](std::optional<RecognizerPool::Lease> lease) mutable {
    auto self = weak.lock();
    if (!self) return;
    boost::asio::post(strand, [self, generation, lease = std::move(lease)]() mutable {
      // close() raises the number, so a recogniser that comes after it is dropped here instead of
      // starting an utterance.
      if (generation == self->generation_) self->arrived(std::move(lease));
    });
  });
}

void LiveRecognition::arrived(std::optional<RecognizerPool::Lease> lease) {
  if (closed_ || state_ != State::waiting) return;
  if (!lease) {
    state_ = State::idle;
    backlog_.clear();
    events_.error(pool_->unavailable() ? "语音识别模型不可用" : "识别繁忙，请稍后再试");
    if (end_when_live_) events_.final("");
    return;
  }
  lease_ = std::move(lease);
  state_ = State::live;
  (*lease_)->begin();
  events_.started();
  std::vector<std::int16_t> held = std::move(backlog_);
  backlog_.clear();
  if (!held.empty())
    if (auto partial = (*lease_)->feed(held)) events_.partial(*partial);
  if (end_when_live_) finish();
}

bool LiveRecognition::feed(std::span<const std::int16_t> samples) {
  if (closed_ || state_ == State::idle) return false;
  // Cannot wrap: heard_ grows by at most `room`. With a limit of 100 and 90 heard, 30 new samples
  // are cut to 10 and the utterance ends.
  const std::size_t room = max_samples_ - heard_;
  const bool over = samples.size() > room;
  if (over) samples = samples.first(room);
  heard_ += samples.size();
  if (state_ == State::waiting) {
    backlog_.insert(backlog_.end(), samples.begin(), samples.end());
    if (over && !end_when_live_) {
      end_when_live_ = true;
      events_.error("单段语音超过上限，已自动结束");
    }
    return true;
  }
  if (!samples.empty())
    if (auto partial = (*lease_)->feed(samples)) events_.partial(*partial);
  if (over) {
    finish();
    events_.error("单段语音超过上限，已自动结束");
  }
  return true;
}

void LiveRecognition::end() {
  if (closed_) return;
  switch (state_) {
    case State::idle: return events_.final("");
    case State::waiting: end_when_live_ = true; return;
    case State::live: return finish();
  }
}

void LiveRecognition::finish() {
  std::string text = (*lease_)->finish();
  lease_.reset();  // back to the pool
  // Idle before the event, so a handler of `final` may begin the next utterance.
  state_ = State::idle;
  events_.final(text);
}

void LiveRecognition::close() {
  closed_ = true;
  ++generation_;
  if (lease_) (*lease_)->cancel();
  lease_.reset();
  backlog_.clear();
  state_ = State::idle;
}

}  // namespace orvik::interview
