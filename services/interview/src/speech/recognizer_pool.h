#pragma once
// A fixed number of recognisers, loaded when first needed and handed out
// one user at a time. Nothing blocks: a request that finds none free waits
// in line, in order, and hears back on the work executor either way.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "speech/recognizer.h"

namespace orvik::interview {

class RecognizerPool : public std::enable_shared_from_this<RecognizerPool> {
 public:
  // One recogniser for one user; it goes back to the pool (or to the next
  // in line) when the lease goes.
  class Lease {
   public:
    Lease(std::shared_ptr<RecognizerPool> pool, std::unique_ptr<Recognizer> recognizer)
        : pool_(std::move(pool)), recognizer_(std::move(recognizer)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = default;
    ~Lease();

    Recognizer& operator*() const { return *recognizer_; }
    Recognizer* operator->() const { return recognizer_.get(); }

   private:
    std::shared_ptr<RecognizerPool> pool_;
    std::unique_ptr<Recognizer> recognizer_;
  };
  using Ready = std::function<void(std::optional<Lease>)>;

  static std::shared_ptr<RecognizerPool> create(SpeechModel model, std::size_t size, boost::asio::any_io_executor work);

  // `ready` runs on the work executor with a recogniser, or with none when
  // none became free within `wait` or the model could not be loaded.
  void acquire(std::chrono::milliseconds wait, Ready ready);
  // True while the last attempt to load the model failed.
  bool unavailable() const { return unavailable_.load(); }

 private:
  RecognizerPool(SpeechModel model, std::size_t size, boost::asio::any_io_executor work)
      : model_(std::move(model)), size_(size), work_(std::move(work)) {}

  struct Waiter {
    std::uint64_t id;
    Ready ready;
    std::shared_ptr<boost::asio::steady_timer> timer;
  };

  void give_back(std::unique_ptr<Recognizer> recognizer);
  void expire(std::uint64_t id);

  const SpeechModel model_;
  const std::size_t size_;
  boost::asio::any_io_executor work_;

  std::mutex mutex_;
  std::vector<std::unique_ptr<Recognizer>> idle_;
  std::size_t loaded_ = 0;  // loaded or loading
  std::deque<Waiter> waiters_;
  std::uint64_t next_waiter_ = 1;
  std::atomic<bool> unavailable_{false};
};

}  // namespace orvik::interview
