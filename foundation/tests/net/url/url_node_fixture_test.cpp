// Node's built-in URL as the reference: foundation/tests/fixtures/url/node-url.json,
// written by generate.mjs beside it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "net/url/url.h"
#include "support/test_data.h"
#include "support/url_getters.h"

namespace orvik::url {
namespace {

using nlohmann::json;

// Read once, on first use, and shared by the tests below. The result is const, and operator[] on a
// const json needs the key to exist, so optional keys are asked for with contains() or value().
const json& fixture() {
  static const json data = test::read_json_file(test::source_dir() / "foundation/tests/fixtures/url/node-url.json");
  return data;
}

// Cases where Node's parser departs from the URL rules this parser follows,
// with the reason; each must still differ, so the list cannot go stale.
const std::map<std::string, std::string> kNodeDiffers = {
    {"\"x?y#z\" against \"sc:opaque\"",
     "a base with an opaque path only takes a fragment-only reference; Node resolves it"},
    {"\"x?y#z\" against \"about:blank\"", "the same: about:blank has an opaque path"},
    {"\"sc://host/..\"", "\"..\" at the end of a path leaves an empty segment (\"sc://host/\"); Node drops it"},
    {"\"sc://host/%2e%2e\"", "the same, written with percent-encoded dots"},
    {"\"sc://host/p\".pathname = \"%2e%2e\"", "the same, through the pathname setter"},
};

// This text is also the key looked up in kNodeDiffers, so a change to its form must be made there
// too. dump() supplies the quotes: input x?y#z with base sc:opaque gives "x?y#z" against
// "sc:opaque".
std::string describe(const json& c) {
  std::string out = json(c["input"]).dump();
  if (c.contains("base")) out += " against " + json(c["base"]).dump();
  return out;
}

// Checks one case: agreement, or a listed difference that still differs.
void expect_agrees(const std::string& what, const std::string& problem, int& agreed) {
  // A listed case that still differs passes but is not counted as agreed, so the printed count
  // stays below the total by at least the listed cases.
  if (kNodeDiffers.count(what)) {
    EXPECT_NE(problem, "") << what << " now agrees with Node; drop it from the list";
    return;
  }
  EXPECT_EQ(problem, "") << what;
  if (problem.empty()) ++agreed;
}

TEST(UrlNodeFixture, ParsesLikeNode) {
  int agreed = 0;
  for (const auto& c : fixture()["parse"]) {
    std::optional<Url> base;
    if (c.contains("base")) {
      base = Url::parse(c["base"].get<std::string>());
      // Without its base the case cannot be run, so this stops the test, while a mere disagreement
      // with Node is recorded and the loop goes on.
      ASSERT_TRUE(base) << describe(c);
    }
    // The pointer goes to the Url inside the optional; a null pointer means that the input must
    // stand alone.
    auto url = Url::parse(c["input"].get<std::string>(), base ? &*base : nullptr);
    // Stays empty when both sides agree, which includes both refusing the input.
    std::string problem;
    if (c.value("failure", false)) {
      if (url) problem = "parsed as " + json(url->href()).dump() + ", Node fails";
    } else if (!url) {
      problem = "failed, Node gives " + c["href"].dump();
    } else {
      problem = test::getter_differences(*url, c);
    }
    expect_agrees(describe(c), problem, agreed);
  }
  std::printf("Node URL fixture (%s): %d of %zu parse cases agree\n", fixture()["node"].get<std::string>().c_str(),
              agreed, fixture()["parse"].size());
}

TEST(UrlNodeFixture, SettersLikeNode) {
  int agreed = 0;
  for (const auto& c : fixture()["setters"]) {
    // Each case starts from a freshly parsed URL, so no setter sees the work of an earlier one.
    auto url = Url::parse(c["base"].get<std::string>());
    ASSERT_TRUE(url) << c["base"];
    const auto setter = c["setter"].get<std::string>();
    const auto value = c["value"].get<std::string>();
    if (setter == "pathname") {
      url->set_pathname(value);
    } else if (setter == "search") {
      url->set_search(value);
    } else if (setter == "hash") {
      url->set_hash(value);
    } else if (setter == "username") {
      url->set_username(value);
    } else if (setter == "password") {
      url->set_password(value);
    } else {
      // FAIL returns from the test, so the cases after an unknown setter are not run. A setter
      // name new to the fixture needs a branch above.
      FAIL() << "unknown setter " << setter;
    }
    expect_agrees(c["base"].dump() + "." + setter + " = " + json(value).dump(), test::getter_differences(*url, c),
                  agreed);
  }
  std::printf("Node URL fixture: %d of %zu setter cases agree\n", agreed, fixture()["setters"].size());
}

TEST(UrlNodeFixture, FormEncodesLikeUrlSearchParams) {
  for (const auto& c : fixture()["form"]) {
    // A vector of pairs keeps the order and any repeated names, and both show in the encoded
    // output. No known differences are consulted here: each case must match exactly.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& p : c["pairs"]) pairs.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
    EXPECT_EQ(form_urlencode(pairs), c["output"].get<std::string>()) << c["pairs"].dump();
  }
}

}  // namespace
}  // namespace orvik::url
