#include "core/same_secret.h"

#include <openssl/crypto.h>

#include <string>

#include "core/sha256.h"

namespace orvik {

bool same_secret(std::string_view given, std::string_view expected) {
  // Digests of one size are compared, so neither length shows in the time.
  std::string a = sha256_digest(given);
  std::string b = sha256_digest(expected);
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace orvik
