#include "commands/artifacts/digest.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <stdexcept>

#include "core/hex.h"

namespace orvik::artifacts {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 unavailable");
  return lower_hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace orvik::artifacts
