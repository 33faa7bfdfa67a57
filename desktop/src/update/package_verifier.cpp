/*
 * Decodes the base64 key and signature texts, has minisign check the package against them, then
 * compares the version in the signed comment with the announced one. The order matters: the
 * comment is read only once minisign::verify has returned it, so the version found there is
 * covered by the global signature. The first failure ends the check and its reason goes to the
 * caller.
 */
#include "update/package_verifier.h"

#include <optional>
#include <string>

#include "core/base64.h"
#include "update/minisign.h"
#include "update/semver.h"

namespace orvik {

namespace {

// The value of the first tab-separated field that begins "version:".
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
  // With "timestamp:17\tversion:1.2.0" the first pass sees "timestamp:17" and drops it with its
  // tab, and the second gives "1.2.0". The last field has no tab: find gives npos, and substr then
  // takes all that is left.
  constexpr std::string_view kField = "version:";
  for (;;) {
    auto tab = trusted_comment.find('\t');
    std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(kField)) return field.substr(kField.size());
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

bool same_version(std::string_view a, std::string_view b) {
  // Two semantic versions compare by value, build part included, so "1.2.0+1" and "1.2.0+2"
  // differ. If either does not parse, the texts must match exactly.
  auto x = SemVer::parse(a), y = SemVer::parse(b);
  if (x && y) return *x == *y;
  return a == b;
}

}  // namespace

Status verify_update_package(std::string_view package, std::string_view signature_base64,
                             std::string_view public_key_base64, std::string_view announced_version) {
  auto key_text = base64_decode(public_key_base64);
  if (!key_text) return fail("invalid public key: not base64 text");
  auto key = minisign::parse_public_key(*key_text);
  if (!key) return std::move(key).take_error();
  auto signature_text = base64_decode(signature_base64);
  if (!signature_text) return fail("invalid signature: not base64 text");
  auto signature = minisign::parse_signature(*signature_text);
  if (!signature) return std::move(signature).take_error();
  auto trusted_comment = minisign::verify(*key, *signature, package);
  if (!trusted_comment) return std::move(trusted_comment).take_error();

  auto version = signed_version(*trusted_comment);
  if (!version) return done();
  std::string_view signed_for = strip_leading_v(*version);
  std::string_view announced = strip_leading_v(announced_version);
  if (same_version(signed_for, announced)) return done();
  return fail("The update was signed for version " + std::string(signed_for) +
              " but the update endpoint announced version " + std::string(announced) +
              ". The endpoint response may have been tampered with to force installing a different release.");
}

}  // namespace orvik
