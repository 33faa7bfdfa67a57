#pragma once
// The update that update_check found and update_install consumes.
#include <mutex>

namespace orvik {

struct UpdateState {
  std::mutex mutex;
};

}  // namespace orvik
