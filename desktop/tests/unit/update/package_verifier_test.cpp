// Update package signatures made at test time with Debian's minisign.
#include "update/package_verifier.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "support/minisign_signer.h"
#include "update/minisign.h"

namespace orvik {
namespace {

using test::MinisignSigner;

const std::string kPackage = "#!/bin/sh\necho installer\n";

// Both key pairs are made once for the whole suite and shared by its tests, which sign with them
// and read their public keys but change nothing in them. Verification is given the public key of
// `signer`; `other` supplies signatures from a key that must be refused.
class PackageVerifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer = new MinisignSigner();
    other = new MinisignSigner();
  }
  static void TearDownTestSuite() {
    delete signer;
    delete other;
  }
  static MinisignSigner* signer;
  static MinisignSigner* other;
};
// Null until SetUpTestSuite runs, so the pointers may be used inside test bodies but not in a
// static initializer.
MinisignSigner* PackageVerifierTest::signer = nullptr;
MinisignSigner* PackageVerifierTest::other = nullptr;

// The trusted comment is a list of tab-separated fields. Without a `version:` field the announced
// version is not compared with anything; with one, the two must agree once leading v's are
// dropped, so `version:v0.7.2` matches an announced `vv0.7.2`.
TEST_F(PackageVerifierTest, AcceptsLegacyAndPrehashedSignatures) {
  struct Case {
    bool legacy;
    std::string comment;
    std::string announced;
  };
  const Case cases[] = {
      {false, "timestamp:1\tfile:pkg", "0.7.2"},
      {true, "timestamp:1\tfile:pkg", "0.7.2"},
      {false, "timestamp:1\tversion:0.7.2", "0.7.2"},
      {true, "version:v0.7.2\tversion:9.9.9", "vv0.7.2"},  // only the first field counts
      {false, "version:0.7.2+build.5", "0.7.2+build.5"},
      {false, "version:nightly", "nightly"},  // not semantic: compared as text
  };
  for (const auto& c : cases) {
    auto sig = signer->sign_base64(kPackage, c.comment, c.legacy);
    auto status = verify_update_package(kPackage, sig, signer->public_key_base64(), c.announced);
    // The conditional reads error() only from a failed status.
    EXPECT_TRUE(status.ok()) << c.comment << " legacy=" << c.legacy << ": " << (status.ok() ? "" : status.error());
  }
}

TEST_F(PackageVerifierTest, RefusesTamperingWithItsText) {
  const std::string key = signer->public_key_base64();
  std::string flipped = kPackage;
  // Turns the `b` of `/bin` (0x62) into `c` (0x63). The length stays the same, so only the
  // signature check can notice it.
  flipped[3] ^= 0x01;
  std::string legacy_sig = signer->sign(kPackage, "timestamp:1\tfile:pkg", true);
  std::string edited_comment = legacy_sig;
  // Both texts are 11 characters long and the package signature is left as it was, so the refusal
  // has to come from the global signature, which covers the trusted comment.
  edited_comment.replace(edited_comment.find("timestamp:1"), 11, "timestamp:2");

  // Another key's signature relabelled with our key id: the id matches, the
  // signature must still fail.
  auto ours = *minisign::parse_public_key(signer->public_key_file());
  std::string foreign = other->sign(kPackage, "timestamp:1");
  // The signature is the second line of the text. The range leaves out the line feed at its end,
  // because base64_decode refuses white space.
  auto second_line_start = foreign.find('\n') + 1;
  auto second_line_end = foreign.find('\n', second_line_start);
  std::string sig_bytes = *base64_decode(foreign.substr(second_line_start, second_line_end - second_line_start));
  // Bytes 0 and 1 name the algorithm and bytes 2 to 9 hold the key id; the signature after them
  // stays the foreign one. With the id matching, the check for a different key passes and the
  // signature itself is tested.
  sig_bytes.replace(2, 8, reinterpret_cast<const char*>(ours.key_id.data()), 8);
  std::string relabelled = foreign;
  relabelled.replace(second_line_start, second_line_end - second_line_start, base64_encode(sig_bytes));

  struct Case {
    std::string name;
    std::string package;
    std::string signature_base64;
    std::string announced;
    std::string error;
  };
  // The exact texts matter: they show which check refused the package. The case signed for 0.7.1
  // carries a good signature, so the version comparison alone turns it down.
  const Case cases[] = {
      {"one flipped byte, prehashed", flipped, signer->sign_base64(kPackage, "timestamp:1"), "0.7.2",
       "The signature verification failed"},
      {"one flipped byte, legacy", flipped, base64_encode(legacy_sig), "0.7.2", "The signature verification failed"},
      {"another key", kPackage, other->sign_base64(kPackage, "timestamp:1"), "0.7.2",
       "The signature was created with a different key than the one provided"},
      {"another key under our key id", kPackage, base64_encode(relabelled), "0.7.2",
       "The signature verification failed"},
      {"edited trusted comment", kPackage, base64_encode(edited_comment), "0.7.2",
       "The trusted comment's signature verification failed"},
      {"signed for another version", kPackage, signer->sign_base64(kPackage, "timestamp:1\tversion:0.7.1"), "0.7.2",
       "The update was signed for version 0.7.1 but the update endpoint announced version 0.7.2. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"signature text not base64", kPackage, "not base64!", "0.7.2", "invalid signature: not base64 text"},
      {"signature file cut short", kPackage, base64_encode(legacy_sig.substr(0, legacy_sig.find("trusted"))), "0.7.2",
       "invalid signature: expected an untrusted comment, a signature, a trusted comment and a global signature"},
  };
  for (const auto& c : cases) {
    auto status = verify_update_package(c.package, c.signature_base64, key, c.announced);
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.error(), c.error) << c.name;
  }
}

TEST_F(PackageVerifierTest, RefusesMalformedPublicKeys) {
  const std::string sig = signer->sign_base64(kPackage, "timestamp:1");
  std::string file = signer->public_key_file();
  // Drops the comment line, then cuts at the next line feed, leaving the bare base64 text of the
  // key.
  std::string key_line = file.substr(file.find('\n') + 1);
  key_line = key_line.substr(0, key_line.find('\n'));
  std::string raw = *base64_decode(key_line);
  std::string wrong_algorithm = raw;
  // The length stays 42 bytes, so the key gets past the length check and fails on its algorithm.
  // The case with 41 bytes is one short and fails earlier.
  wrong_algorithm[1] = 'X';
  struct Case {
    std::string key_base64;
    std::string error;
  };
  const Case cases[] = {
      {"", "invalid public key: expected an untrusted comment line and a key line"},
      {"@@@@", "invalid public key: not base64 text"},
      {base64_encode(key_line), "invalid public key: expected an untrusted comment line and a key line"},
      {base64_encode("untrusted comment: k\n" + base64_encode(raw.substr(0, 41)) + "\n"),
       "invalid public key: the key line is not base64 of 42 bytes"},
      {base64_encode("untrusted comment: k\n" + base64_encode(wrong_algorithm) + "\n"),
       "invalid public key: unsupported signature algorithm"},
  };
  // Package and signature are good in each case, so the refusal can only come from the key.
  for (const auto& c : cases) {
    auto status = verify_update_package(kPackage, sig, c.key_base64, "0.7.2");
    ASSERT_FALSE(status.ok()) << c.key_base64;
    EXPECT_EQ(status.error(), c.error) << c.key_base64;
  }
  // The same key file written with CR LF line ends still reads.
  std::string crlf = "untrusted comment: k\r\n" + key_line + "\r\n";
  EXPECT_TRUE(verify_update_package(kPackage, sig, base64_encode(crlf), "0.7.2").ok());
}

// An empty text decodes to an empty string, which is not the same as nullopt, the refusal. In
// `Zg==` the letter g is 32, binary 100000: two bits finish the byte `f` and the four left over
// are zero. In `Zh==` the letter h is 33, binary 100001, which leaves a stray one behind, so the
// text is refused although it would give the same byte.
TEST(Base64Decode, TakesOnlyCanonicalText) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"+/8=", std::string("\xfb\xff")},
      {"Zh==", std::nullopt},    // stray bits behind the last byte
      {"Zm9", std::nullopt},     // not a multiple of four
      {"Zm9v\n", std::nullopt},  // white space
      {"Z===", std::nullopt},
      {"Zg==Zg==", std::nullopt},  // padding inside
      {"Zm-v", std::nullopt},      // URL alphabet
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace orvik
