#pragma once
// minisign public keys and signatures, and their Ed25519 check.
//
// Public-key file: an untrusted comment line, then base64 of "Ed", the 8-byte
// key id and the 32-byte Ed25519 key. Signature file: an untrusted comment
// line; base64 of the algorithm ("Ed": the file itself is signed, "ED": its
// BLAKE2b-512 hash), the key id and the 64-byte signature; a trusted comment
// line; base64 of the global signature over signature || trusted comment.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvik::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureForm { Legacy, Prehashed };

struct Signature {
  SignatureForm form = SignatureForm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// From the text of the two-line public-key file.
Result<PublicKey> parse_public_key(std::string_view file_text);

// From the text of the four-line signature file.
Result<Signature> parse_signature(std::string_view file_text);

// Checks the key id, the signature over `data` and then the global signature;
// gives the trusted comment only when all three hold.
Result<std::string> verify(const PublicKey& key, const Signature& signature, std::string_view data);

}  // namespace orvik::minisign
