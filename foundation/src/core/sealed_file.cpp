/*
 * Writes bytes into a memfd, seals it, and later hashes it through the same descriptor. The order
 * in make matters: once the seals are on, no write succeeds. sha256_hex asks for the same seals
 * before it reads, so the content cannot change under the hash. The object owns the descriptor,
 * and -1 stands for none.
 */
#include "core/sealed_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/descriptor_io.h"
#include "core/sha256.h"

namespace orvik {

namespace {

constexpr int kSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

ErrorText os_error(const char* what, int error) { return fail(std::string(what) + ": " + std::strerror(error)); }

}  // namespace

Result<SealedFile> SealedFile::make(std::string_view name, std::string_view bytes) {
  // Owned from here on, so the early returns below close it.
  SealedFile file(::memfd_create(std::string(name).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (file.fd_ < 0) return os_error("memfd_create", errno);
  if (int failed = write_all(file.fd_, bytes); failed != 0) return os_error("write", failed);
  if (::fcntl(file.fd_, F_ADD_SEALS, kSeals) != 0) return os_error("F_ADD_SEALS", errno);
  return file;
}

SealedFile& SealedFile::operator=(SealedFile&& other) noexcept {
  // The old descriptor moves into `other` and is closed when that is destroyed.
  std::swap(fd_, other.fd_);
  return *this;
}

SealedFile::~SealedFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::string> SealedFile::sha256_hex() const {
  int seals = ::fcntl(fd_, F_GET_SEALS);
  if (seals < 0) return os_error("F_GET_SEALS", errno);
  if ((seals & kSeals) != kSeals) return fail("the file is not sealed");
  Sha256 hash;
  char buffer[64 * 1024];
  for (off_t at = 0;;) {
    // pread leaves alone the file offset, which a child that inherited the descriptor shares.
    ssize_t got = retry_interrupted([&] { return ::pread(fd_, buffer, sizeof buffer, at); });
    if (got < 0) return os_error("read", errno);
    if (got == 0) break;
    hash.update(std::string_view(buffer, static_cast<std::size_t>(got)));
    at += got;
  }
  return hash.hex();
}

}  // namespace orvik
