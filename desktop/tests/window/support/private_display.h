#pragma once
// An X server of a test's own (Xvfb) with one screen of a given size, for
// what depends on the screen: where and how large windows open.
#include <optional>
#include <string>

#include "core/child_process.h"

namespace orvik::test {

class PrivateDisplay {
 public:
  // Running and accepting clients when the constructor returns.
  PrivateDisplay(int width, int height);
  ~PrivateDisplay();  // the server is ended and reaped
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& name() const { return name_; }  // for DISPLAY, e.g. ":42"

 private:
  std::optional<ChildProcess> server_;
  std::string name_;
};

}  // namespace orvik::test
