/*
 * Owns a pipe's two descriptors, -1 marking an end closed, taken or moved away, so none is closed
 * twice.
 */
#include "core/pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace orvik {

namespace {

void close_end(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Result<Pipe> Pipe::make() {
  int ends[2];
  // The flag is set as the ends are created, so a concurrent fork and exec cannot inherit them.
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(std::error_code(errno, std::system_category()).message());
  return Pipe(ends[0], ends[1]);
}

Pipe::Pipe(Pipe&& other) noexcept : read_(std::exchange(other.read_, -1)), write_(std::exchange(other.write_, -1)) {}

// The old ends pass to `other` and stay open until it closes them or is destroyed.
Pipe& Pipe::operator=(Pipe&& other) noexcept {
  std::swap(read_, other.read_);
  std::swap(write_, other.write_);
  return *this;
}

Pipe::~Pipe() {
  close_read();
  close_write();
}

void Pipe::close_read() { close_end(read_); }

void Pipe::close_write() { close_end(write_); }

int Pipe::take_read() { return std::exchange(read_, -1); }

int Pipe::take_write() { return std::exchange(write_, -1); }

}  // namespace orvik
