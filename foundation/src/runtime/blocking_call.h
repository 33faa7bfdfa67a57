#pragma once
// One job on the runtime's blocking pool, its caller waiting for the value
// (a blocking region: a command worker waiting here is stood in for). A job
// that throws rethrows in the caller, which turns it into its own failure
// text.
#include <exception>
#include <future>
#include <memory>
#include <type_traits>

#include "runtime/runtime.h"
#include "runtime/task_pool.h"

namespace orvik {

template <class Job>
std::invoke_result_t<Job&> run_blocking(Runtime& runtime, Job job) {
  using Value = std::invoke_result_t<Job&>;
  auto promise = std::make_shared<std::promise<Value>>();
  std::future<Value> answer = promise->get_future();
  runtime.spawn_blocking([promise, job = std::move(job)]() mutable {
    try {
      if constexpr (std::is_void_v<Value>) {
        job();
        promise->set_value();
      } else {
        promise->set_value(job());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  BlockingRegion waiting;
  return answer.get();
}

}  // namespace orvik
