#pragma once
// Bytes in a file of memory that no one can change once it is made: a memfd
// sealed against writes, growth, shrinking and further seals. A program it
// is handed to as descriptor N opens it as /proc/self/fd/N; no name of it
// is anywhere another process could replace.
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvik {

class SealedFile {
 public:
  // Fails with the system's text.
  static Result<SealedFile> make(std::string_view name, std::string_view bytes);

  SealedFile(SealedFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SealedFile& operator=(SealedFile&& other) noexcept;
  SealedFile(const SealedFile&) = delete;
  SealedFile& operator=(const SealedFile&) = delete;
  ~SealedFile();

  // Close-on-exec: only a child that is handed it gets it.
  int fd() const { return fd_; }

  // The SHA-256 (64 hexadecimal digits) of what the descriptor holds, read
  // through it, once its seals are known to be all in place.
  Result<std::string> sha256_hex() const;

 private:
  explicit SealedFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace orvik
