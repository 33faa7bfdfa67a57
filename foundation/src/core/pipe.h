#pragma once
// A pipe for a child process: both ends close on exec, and each is closed
// when its holder lets go of it or goes.
#include "core/result.h"

namespace orvik {

class Pipe {
 public:
  // Fails with the system's text.
  static Result<Pipe> make();

  Pipe(Pipe&& other) noexcept;
  Pipe& operator=(Pipe&& other) noexcept;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe();

  int read_end() const { return read_; }
  int write_end() const { return write_; }
  void close_read();
  void close_write();
  // The end, from now on the caller's to close.
  int take_read();
  int take_write();

 private:
  Pipe(int read, int write) : read_(read), write_(write) {}
  int read_ = -1;
  int write_ = -1;
};

}  // namespace orvik
