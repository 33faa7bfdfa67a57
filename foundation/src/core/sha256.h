#pragma once
// SHA-256.
#include <memory>
#include <string>
#include <string_view>

namespace orvik {

// SHA-256 over bytes that arrive in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The 32 bytes of the digest; the hash is spent afterwards.
  std::string digest();
  // The same as 64 lower-case hexadecimal digits.
  std::string hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// SHA-256 as its 32 bytes, and as 64 lower-case hexadecimal digits.
std::string sha256_digest(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace orvik
