#include "net/url/idna.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <memory>

#include "core/ascii_case.h"
#include "net/url/host_chars.h"

namespace orvik::url {

namespace {

// Errors that the URL rules turn off: CheckHyphens and VerifyDnsLength are
// false for URL hosts.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_EMPTY_LABEL |
                                         UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One converter serves every thread: ICU's UTS #46 object is immutable
// after creation and safe for concurrent use.
const UIDNA* converter() {
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
  }();
  return instance.get();
}

// Plain lower-case ASCII without an "xn--" label needs no IDNA pass.
bool needs_idna(std::string_view domain) {
  bool label_start = true;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) return true;
    if (label_start && i + 3 < domain.size() && (c == 'x' || c == 'X') &&
        (domain[i + 1] == 'n' || domain[i + 1] == 'N') && domain[i + 2] == '-' && domain[i + 3] == '-') {
      return true;
    }
    label_start = c == '.';
  }
  return false;
}

// One ICU pass; the error bits are left to the caller.
std::optional<std::string> icu_to_ascii(std::string_view text, bool whole_domain, std::uint32_t& errors) {
  const UIDNA* idna = converter();
  if (!idna) return std::nullopt;
  std::string out(text.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    auto convert = whole_domain ? uidna_nameToASCII_UTF8 : uidna_labelToASCII_UTF8;
    int32_t length = convert(idna, text.data(), static_cast<int32_t>(text.size()), out.data(),
                             static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    errors = info.errors & ~kIgnoredErrors;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

// ICU holds every label of a domain with a right-to-left label to the bidi
// rule; browsers hold only the labels that have right-to-left characters
// themselves, so "1.\u064A" is valid. Each label checked alone gives that.
bool labels_pass_bidi_alone(std::string_view ascii) {
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = ascii.find('.', start);
    std::string_view label = ascii.substr(start, dot == std::string_view::npos ? dot : dot - start);
    std::uint32_t errors = 0;
    if (!label.empty() && (!icu_to_ascii(label, false, errors) || errors != 0)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::optional<std::string> to_ascii_with_icu(std::string_view domain) {
  std::uint32_t errors = 0;
  auto ascii = icu_to_ascii(domain, true, errors);
  if (!ascii) return std::nullopt;
  if (errors == UIDNA_ERROR_BIDI && labels_pass_bidi_alone(*ascii)) return ascii;
  if (errors != 0) return std::nullopt;
  return ascii;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::optional<std::string> ascii = needs_idna(domain) ? to_ascii_with_icu(domain) : ascii_lowercase(domain);
  if (!ascii || ascii->empty()) return std::nullopt;
  for (char c : *ascii) {
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return ascii;
}

}  // namespace orvik::url
