/*
 * Lends recognisers through leases and takes them back when a lease is destroyed. A request gets
 * an idle recogniser, else loads a new one while the count is below the limit, else joins a queue
 * with a timer. A returned recogniser goes to the front waiter before the idle list. The mutex
 * guards the lists and counts, and is released before a callback is run or posted, since a
 * callback may come back into the pool.
 */
#include "speech/recognizer_pool.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace orvik::interview {

// A moved-from lease holds no recogniser, so just the last holder returns it. cancel() closes an
// open utterance before the next user gets the decoder.
RecognizerPool::Lease::~Lease() {
  if (recognizer_ && pool_) {
    recognizer_->cancel();
    pool_->give_back(std::move(recognizer_));
  }
}

std::shared_ptr<RecognizerPool> RecognizerPool::create(SpeechModel model, std::size_t size,
                                                       boost::asio::any_io_executor work) {
  return std::shared_ptr<RecognizerPool>(
      new RecognizerPool(std::move(model), std::max<std::size_t>(size, 1), std::move(work)));
}

void RecognizerPool::acquire(std::chrono::milliseconds wait, Ready ready) {
  auto self = shared_from_this();
  std::unique_lock lock(mutex_);
  if (!idle_.empty()) {
    std::unique_ptr<Recognizer> recognizer = std::move(idle_.back());
    idle_.pop_back();
    lock.unlock();
    boost::asio::post(work_, [self, ready = std::move(ready), recognizer = std::move(recognizer)]() mutable {
      ready(Lease(self, std::move(recognizer)));
    });
    return;
  }
  if (loaded_ < size_) {
    // Counted before loading starts, so requests arriving meanwhile cannot exceed the limit: with
    // size 2, two loads under way make loaded_ 2 and a third request queues.
    ++loaded_;
    lock.unlock();
    boost::asio::post(work_, [self, ready = std::move(ready)]() mutable {
      std::unique_ptr<Recognizer> recognizer;
      try {
        recognizer = std::make_unique<Recognizer>(self->model_);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "orvik-interview-service: speech model: %s\n", e.what());
        self->unavailable_ = true;
        std::lock_guard guard(self->mutex_);
        --self->loaded_;
      }
      if (recognizer) {
        self->unavailable_ = false;
        ready(Lease(self, std::move(recognizer)));
      } else {
        ready(std::nullopt);
      }
    });
    return;
  }
  const std::uint64_t id = next_waiter_++;
  auto timer = std::make_shared<boost::asio::steady_timer>(work_, wait);
  waiters_.push_back(Waiter{id, std::move(ready), timer});
  lock.unlock();
  // The pool owns the waiter and its timer, so the handler holds the pool weakly rather than keep
  // it alive.
  std::weak_ptr<RecognizerPool> weak = self;
  timer->async_wait([weak, id](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto pool = weak.lock()) pool->expire(id);
  });
}

void RecognizerPool::expire(std::uint64_t id) {
  std::unique_lock lock(mutex_);
  auto it = std::find_if(waiters_.begin(), waiters_.end(), [id](const Waiter& w) { return w.id == id; });
  // Not found means give_back() already took this waiter: cancelling a timer cannot recall a
  // handler that is already queued, so the id decides who answers.
  if (it == waiters_.end()) return;
  Ready ready = std::move(it->ready);
  waiters_.erase(it);
  lock.unlock();
  ready(std::nullopt);
}

void RecognizerPool::give_back(std::unique_ptr<Recognizer> recognizer) {
  std::unique_lock lock(mutex_);
  if (waiters_.empty()) {
    idle_.push_back(std::move(recognizer));
    return;
  }
  Waiter next = std::move(waiters_.front());
  waiters_.pop_front();
  lock.unlock();
  next.timer->cancel();
  boost::asio::post(
      work_, [self = shared_from_this(), ready = std::move(next.ready), recognizer = std::move(recognizer)]() mutable {
        ready(Lease(self, std::move(recognizer)));
      });
}

}  // namespace orvik::interview
