// The shared browser conformance data for URL parsing and domain to ASCII.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "net/url/url.h"
#include "support/test_data.h"
#include "support/url_getters.h"

namespace orvik::url {
namespace {

using nlohmann::json;

// Cases this parser is known to read differently, with the reason.
const std::map<std::string, std::string> kKnownFailures = {};

// Gives a null value when no conformance directory is found, which is what SKIP_WITHOUT_DATA tests
// for; a file that holds data comes back as its parsed JSON.
json load(const char* name) {
  auto dir = test::conformance_dir();
  if (!dir) return json();
  return test::read_json_file(*dir / name);
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body itself.
#define SKIP_WITHOUT_DATA(data)                                                                   \
  if ((data).is_null())                                                                           \
  GTEST_SKIP() << "conformance data not found in $ORVIK_SOURCE_DIR/../shared/conformance nor in " \
                  "/work/shared/conformance"

TEST(UrlConformance, ParsesEveryCaseOfTheSharedData) {
  const json data = load("urltestdata.json");
  SKIP_WITHOUT_DATA(data);
  int total = 0;
  int passed = 0;
  for (const auto& c : data) {
    if (!c.is_object()) continue;  // section comments
    ++total;
    const auto input = c["input"].get<std::string>();
    std::optional<Url> base;
    // A base that does not parse leaves this empty, the same as a case without a base; the
    // condition on the parse below tells the two apart.
    if (c["base"].is_string()) base = Url::parse(c["base"].get<std::string>());
    const bool want_failure = c.value("failure", false);
    std::optional<Url> url;
    // With a base text that failed to parse the input is not tried at all, so url stays empty and
    // the case counts as a failure to parse. The base is passed by pointer and must outlive this
    // call.
    if (!c["base"].is_string() || base) url = Url::parse(input, base ? &*base : nullptr);
    // An empty text means the case passed; otherwise it says how the result differs from the data.
    std::string problem;
    if (want_failure) {
      if (url) problem = "parsed as \"" + url->href() + "\", want failure";
    } else if (!url) {
      problem = "failed, want \"" + c["href"].get<std::string>() + "\"";
    } else {
      problem = test::getter_differences(*url, c);
    }
    // Looked up by input alone, without the base. A listed input that passes fails the test too,
    // so the list cannot go stale.
    const bool known = kKnownFailures.count(input) != 0;
    if (problem.empty()) {
      ++passed;
      EXPECT_FALSE(known) << "now passes, drop it from the known failures: " << input;
    } else {
      EXPECT_TRUE(known) << "input " << json(input).dump() << " base " << c["base"].dump() << ": " << problem;
    }
  }
  std::printf("URL conformance: %d of %d cases pass\n", passed, total);
  // The number of list entries must equal the number of failing cases; with an empty list this
  // asks that passed equals total.
  EXPECT_EQ(passed + static_cast<int>(kKnownFailures.size()), total);
}

// A host through the whole parser, as a browser reads "https://{host}/x".
TEST(UrlConformance, DomainToAsciiMatchesTheSharedData) {
  const json data = load("toascii.json");
  SKIP_WITHOUT_DATA(data);
  int total = 0;
  int passed = 0;
  for (const auto& c : data) {
    if (!c.is_object()) continue;
    ++total;
    const auto input = c["input"].get<std::string>();
    auto url = Url::parse("https://" + input + "/x");
    // A null output means the host must be refused, so a pass here is a parse that fails.
    if (c["output"].is_null()) {
      EXPECT_FALSE(url) << json(input).dump() << " parsed to host " << url->host();
      if (!url) ++passed;
      continue;
    }
    const auto want = c["output"].get<std::string>();
    // Testing url first keeps host() from being called on an empty result; the message makes the
    // same check.
    EXPECT_TRUE(url && url->host() == want)
        << json(input).dump() << " want " << want << " got " << (url ? url->host() : std::string("failure"));
    if (url && url->host() == want) ++passed;
  }
  std::printf("Domain to ASCII conformance: %d of %d cases pass\n", passed, total);
}

}  // namespace
}  // namespace orvik::url
