#pragma once
// A minisign key pair made at test time with Debian's `minisign` tool, and
// signatures made with it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace orvik::test {

class MinisignSigner {
 public:
  MinisignSigner();  // a fresh key pair without password

  std::string public_key_file() const;    // the two-line file
  std::string public_key_base64() const;  // the form the build setting holds

  // The signature file over `data`; prehashed unless `legacy`.
  std::string sign(std::string_view data, const std::string& trusted_comment, bool legacy = false) const;
  // The same, as base64 text (the form a release manifest carries).
  std::string sign_base64(std::string_view data, const std::string& trusted_comment, bool legacy = false) const;

 private:
  TempDir dir_;
};

}  // namespace orvik::test
