/*
 * Hashes bytes with OpenSSL's SHA-256, either to print the digest as hexadecimal or to compare two
 * secrets through their digests.
 */
#include "local_agent/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace orvik::agent {

namespace {

std::string sha256_raw(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : sha256_raw(bytes)) {
    // The high half comes first, so the byte 0x0a gives "0a".
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool same_secret(std::string_view given, std::string_view expected) {
  // Comparing digests keeps the length of the secret out of the timing too.
  std::string a = sha256_raw(given);
  std::string b = sha256_raw(expected);
  // Both digests have the same length, so a.size() covers b as well, whatever the lengths of the
  // two texts.
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace orvik::agent
