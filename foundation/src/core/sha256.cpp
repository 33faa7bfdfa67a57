/*
 * Hashes through OpenSSL's EVP interface, whose context stays hidden behind Context. Pieces go
 * through update, then one digest or hex call ends the hash; the free functions do this in one
 * step.
 */
#include "core/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "core/hex.h"

namespace orvik {

struct Sha256::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // When this throws, context_ is already built, so its destructor still frees the context.
  if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 unavailable");
}

// Defaulted here because unique_ptr can delete Context only where its definition is known.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1) throw std::runtime_error("SHA-256 failed");
}

std::string Sha256::digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->md, digest, &length) != 1) throw std::runtime_error("SHA-256 failed");
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Sha256::hex() { return lower_hex(digest()); }

std::string sha256_digest(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.digest();
}

std::string sha256_hex(std::string_view bytes) { return lower_hex(sha256_digest(bytes)); }

}  // namespace orvik
