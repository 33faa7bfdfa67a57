#pragma once
// Live utterances, one after another, on recognisers from the pool: each is
// begun, fed and ended in order on its owner's strand, and holds a
// recogniser only while it is open. Audio that arrives while the recogniser
// is still on its way is kept and fed once it comes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include "speech/recognizer_pool.h"

namespace orvik::interview {

using WorkStrand = boost::asio::strand<boost::asio::thread_pool::executor_type>;

class LiveRecognition : public std::enable_shared_from_this<LiveRecognition> {
 public:
  struct Events {
    std::function<void()> started;
    std::function<void(const std::string&)> partial;
    std::function<void(const std::string&)> final;
    std::function<void(const std::string&)> error;
  };

  LiveRecognition(std::shared_ptr<RecognizerPool> pool, WorkStrand strand, std::chrono::milliseconds wait,
                  double max_seconds, Events events)
      : pool_(std::move(pool)),
        strand_(std::move(strand)),
        wait_(wait),
        max_samples_(static_cast<std::size_t>(max_seconds * kRecognitionRate)),
        events_(std::move(events)) {}

  // Everything below runs on the strand.
  void begin();
  // False when no utterance is open.
  bool feed(std::span<const std::int16_t> samples);
  // The final text; an empty one when no utterance was open.
  void end();
  // Ends everything; no event after it.
  void close();
  bool open() const { return state_ != State::idle; }

 private:
  enum class State { idle, waiting, live };
  void arrived(std::optional<RecognizerPool::Lease> lease);
  void finish();

  std::shared_ptr<RecognizerPool> pool_;
  WorkStrand strand_;
  const std::chrono::milliseconds wait_;
  const std::size_t max_samples_;
  Events events_;

  State state_ = State::idle;
  bool closed_ = false;
  bool end_when_live_ = false;
  std::uint64_t generation_ = 0;  // of the utterance a recogniser was asked for
  std::optional<RecognizerPool::Lease> lease_;
  std::vector<std::int16_t> backlog_;
  std::size_t heard_ = 0;  // samples of this utterance
};

}  // namespace orvik::interview
