/*
 * Reads minisign public key and signature files and checks data against them with OpenSSL's
 * Ed25519. Parsing only cuts the text into lines, decodes the base64 ones to an exact size and
 * copies out fields at fixed offsets; it proves nothing about the signature. verify() takes both
 * parsed values and checks the key id, then the signature over the data or its hash, then the
 * global signature over the first signature and the comment. The comment is returned only when all
 * three hold.
 */
#include "update/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/base64.h"

namespace orvik::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Lines split at "\n", a trailing "\r" dropped; a final empty line ignored.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\nb\n" gives two lines, but "a\nb\n\n"
  // gives three, the last one empty, and the parsers' exact line counts then refuse the file.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

// Reads N bytes without looking at the length of `from`; callers pass pieces of values whose size
// decode_exact has already fixed.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::memcpy(to.data(), from.data(), N);
}

std::optional<std::string> decode_exact(std::string_view line, std::size_t size) {
  auto bytes = base64_decode(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

// `sig` must point to 64 bytes. No digest is named because Ed25519 does its own hashing and takes
// the whole message in one call.
bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::uint8_t* sig, std::string_view message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Compared with 1 because a mismatch gives 0 and other errors may give a negative value, which
  // would read as true.
  return EVP_DigestVerify(ctx.get(), sig, 64, reinterpret_cast<const unsigned char*>(message.data()), message.size()) ==
         1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  std::string out(64, '\0');
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &size, EVP_blake2b512(),
                 nullptr) != 1 ||
      size != 64)
    return std::nullopt;
  return out;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return fail("invalid public key: expected an untrusted comment line and a key line");
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which the offsets 0, 2 and 10 below
  // rely on.
  auto bytes = decode_exact(lines[1], 42);
  if (!bytes) return fail("invalid public key: the key line is not base64 of 42 bytes");
  if (bytes->substr(0, 2) != "Ed") return fail("invalid public key: unsupported signature algorithm");
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<Signature> parse_signature(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail(
        "invalid signature: expected an untrusted comment, a signature, a trusted comment and a global signature");
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  auto sig = decode_exact(lines[1], 74);
  if (!sig) return fail("invalid signature: the signature line is not base64 of 74 bytes");
  auto global = decode_exact(lines[3], 64);
  if (!global) return fail("invalid signature: the global signature line is not base64 of 64 bytes");
  Signature out;
  // Only the case of the second letter tells the forms apart: "Ed" signs the data itself, "ED" its
  // BLAKE2b-512 hash.
  std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  if (algorithm == "Ed")
    out.form = SignatureForm::Legacy;
  else if (algorithm == "ED")
    out.form = SignatureForm::Prehashed;
  else
    return fail("invalid signature: unsupported signature algorithm");
  copy_bytes(out.key_id, std::string_view(*sig).substr(2, 8));
  copy_bytes(out.signature, std::string_view(*sig).substr(10, 64));
  // Kept without its prefix and line ending, since the global signature is checked over exactly
  // these bytes.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_bytes(out.global_signature, *global);
  return out;
}

Result<std::string> verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  // The id only tells which key was meant, and gives a clearer error than a failed check; the
  // proof comes from the signatures below.
  if (key.key_id != signature.key_id)
    return fail("The signature was created with a different key than the one provided");
  // Declared outside the branch because `data` becomes a view of it and is still read after the
  // branch ends.
  std::optional<std::string> hashed;
  if (signature.form == SignatureForm::Prehashed) {
    hashed = blake2b512(data);
    if (!hashed) return fail("The signature verification failed");
    data = *hashed;
  }
  if (!ed25519_verify(key.key, signature.signature.data(), data)) return fail("The signature verification failed");
  // The trusted comment counts only once the global signature covers it.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  // The signed message is the 64 raw signature bytes followed by the comment, so a 20-byte comment
  // makes 84 bytes. This ties the comment to this one signature.
  global_message += signature.trusted_comment;
  if (!ed25519_verify(key.key, signature.global_signature.data(), global_message))
    return fail("The trusted comment's signature verification failed");
  return signature.trusted_comment;
}

}  // namespace orvik::minisign
