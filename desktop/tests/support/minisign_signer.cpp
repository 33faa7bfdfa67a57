/*
 * Signs test data with a throw-away key pair by running the minisign program, handing keys and
 * signatures back as text. The constructor makes the pair in a temporary folder, and every
 * signature of this object uses it, so its public key matches them all.
 */
#include "support/minisign_signer.h"

#include <stdexcept>
#include <vector>

#include "core/base64.h"
#include "support/program_run.h"
#include "support/settings_env.h"

namespace orvik::test {

MinisignSigner::MinisignSigner() : dir_("orvik-minisign") {
  // -W makes a secret key without a password, so no run stops to ask for one.
  if (!run_program(
           {"minisign", "-G", "-W", "-p", (dir_.path() / "key.pub").string(), "-s", (dir_.path() / "key.sec").string()})
           .ok())
    throw std::runtime_error("minisign -G failed");
}

std::string MinisignSigner::public_key_file() const { return read_text(dir_.path() / "key.pub"); }

// Encodes the whole key file, its comment line included, and not just the key line.
std::string MinisignSigner::public_key_base64() const { return base64_encode(public_key_file()); }

std::string MinisignSigner::sign(std::string_view data, const std::string& trusted_comment, bool legacy) const {
  // Each call reuses these two file names, so the signature is returned as text before the next
  // one replaces it.
  auto file = dir_.path() / "data";
  auto sig = dir_.path() / "data.minisig";
  write_text(file, std::string(data));
  std::vector<std::string> argv{"minisign", "-S",           "-s", (dir_.path() / "key.sec").string(),
                                "-m",       file.string(),  "-x", sig.string(),
                                "-t",       trusted_comment};
  if (legacy) argv.push_back("-l");
  if (!run_program(argv).ok()) throw std::runtime_error("minisign -S failed");
  return read_text(sig);
}

std::string MinisignSigner::sign_base64(std::string_view data, const std::string& trusted_comment, bool legacy) const {
  return base64_encode(sign(data, trusted_comment, legacy));
}

}  // namespace orvik::test
