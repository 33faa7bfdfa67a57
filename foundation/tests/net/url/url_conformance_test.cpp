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

// Cases this parser is known to read differently ("file: input"), with the reason.
const std::map<std::string, std::string> kKnownFailures = {};

// Runs `check` over the cases of a conformance file (its strings are section
// comments); `check` names the problem of a case, or gives "" when it passes.
template <class Check>
void run_cases(const char* file, Check check) {
  const auto dir = test::conformance_dir();
  int total = 0;
  int passed = 0;
  int known_seen = 0;
  for (const auto& c : test::read_json_file(dir / file)) {
    if (!c.is_object()) continue;
    ++total;
    const std::string key = std::string(file) + ": " + c["input"].get<std::string>();
    const std::string problem = check(c);
    const bool known = kKnownFailures.count(key) != 0;
    known_seen += known;
    if (problem.empty()) ++passed;
    if (known) {
      EXPECT_NE(problem, "") << key << " now passes; drop it from the known failures";
    } else {
      EXPECT_EQ(problem, "") << json(c["input"]).dump() << " base " << c.value("base", json()).dump();
    }
  }
  std::printf("%s: %d of %d cases pass, %d known failures\n", file, passed, total, known_seen);
}

std::string show(const std::optional<Url>& url, std::string (Url::*getter)() const) {
  return url ? json(((*url).*getter)()).dump() : "failure";
}

TEST(UrlConformance, ParsesEveryCaseOfTheSharedData) {
  run_cases("urltestdata.json", [](const json& c) -> std::string {
    std::optional<Url> base;
    if (c["base"].is_string()) {
      base = Url::parse(c["base"].get<std::string>());
      if (!base) return c.value("failure", false) ? "" : "base does not parse";
    }
    auto url = Url::parse(c["input"].get<std::string>(), base ? &*base : nullptr);
    if (c.value("failure", false)) return url ? "parsed as " + show(url, &Url::href) + ", want failure" : "";
    if (!url) return "failed, want " + c["href"].dump();
    return test::getter_differences(*url, c);
  });
}

// A host through the whole parser, as a browser reads "https://{host}/x".
TEST(UrlConformance, DomainToAsciiMatchesTheSharedData) {
  run_cases("toascii.json", [](const json& c) -> std::string {
    auto url = Url::parse("https://" + c["input"].get<std::string>() + "/x");
    const std::string want = c["output"].is_null() ? "failure" : c["output"].dump();
    const std::string got = show(url, &Url::host);
    return got == want ? "" : "host " + got + ", want " + want;
  });
}

}  // namespace
}  // namespace orvik::url
