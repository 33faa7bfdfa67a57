/*
 * Checks how release JSON becomes a manifest, how the download entry for a platform is chosen from
 * it, and the date and platform helpers beside them. Parsing refuses fields of the wrong type or
 * form, including incomplete entries inside `platforms`. A missing top-level `url` or `signature`
 * gets through parsing and is reported when the entry is chosen, so a caller must handle errors
 * from both steps in that order.
 */
#include "support/app_version.h"
#include "update/release_manifest.h"

#include <gtest/gtest.h>

#include "update/rfc3339.h"
#include "update/update_platform.h"

namespace orvik {
namespace {

using nlohmann::json;

// A complete entry; its url is also the expected result where the plain platform key is chosen.
const json kEntry = {{"url", "https://dl.example.test/orvik-0.7.0.run"}, {"signature", "c2ln"}};

// `name` stands in for `version`, leading v's are dropped (`vv0.7.0-rc.1` gives `0.7.0-rc.1`),
// null notes count as none and unknown fields are ignored. Neither `url` nor `platforms` is needed
// to parse.
TEST(ReleaseManifest, ReadsValidManifests) {
  struct Case {
    json manifest;
    std::string version;
    std::optional<std::string> notes;
  };
  const Case cases[] = {
      {{{"version", "0.7.0"}, {"platforms", {{"linux-x86_64", kEntry}}}}, "0.7.0", std::nullopt},
      {{{"version", "vv0.7.0-rc.1"}, {"url", "http://127.0.0.1:1/p"}, {"signature", "s"}}, "0.7.0-rc.1", std::nullopt},
      {{{"name", "0.7.0"}, {"notes", "修复"}, {"pub_date", "2026-12-18T22:45:42.123+08:00"}}, "0.7.0", "修复"},
      {{{"version", "0.7.0"}, {"notes", nullptr}, {"extra", {1, 2}}}, "0.7.0", std::nullopt},
  };
  for (const auto& c : cases) {
    auto m = parse_release_manifest(c.manifest);
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a good manifest.
    ASSERT_TRUE(m.ok()) << c.manifest << ": " << m.error();
    EXPECT_EQ(m->version_text, c.version);
    EXPECT_EQ(m->notes, c.notes);
  }
}

// Giving both `version` and `name` is refused even when they agree, and 2026-02-30 is refused
// because the day does not exist, though its form is right.
TEST(ReleaseManifest, RefusesInvalidManifests) {
  struct Case {
    json manifest;
    std::string error;
  };
  const Case cases[] = {
      {json::array(), "not a JSON object"},
      {{{"notes", "x"}}, "`version` is missing"},
      {{{"version", 7}}, "`version` is not a string"},
      {{{"version", "0.7"}}, "`version` is not a semantic version"},
      {{{"version", "0.7.0"}, {"name", "0.7.0"}}, "both `version` and `name` are given"},
      {{{"version", "0.7.0"}, {"notes", 1}}, "`notes` is not a string"},
      {{{"version", "0.7.0"}, {"pub_date", "2026-02-30T00:00:00Z"}}, "`pub_date` is not an RFC 3339 date and time"},
      {{{"version", "0.7.0"}, {"platforms", "linux"}}, "`platforms` is not an object"},
      {{{"version", "0.7.0"}, {"platforms", {{"linux-x86_64", {{"url", "https://x.test/p"}}}}}},
       "platform `linux-x86_64` has no string `signature`"},
      {{{"version", "0.7.0"}, {"platforms", {{"linux-x86_64", {{"url", "relative/p"}, {"signature", "s"}}}}}},
       "platform `linux-x86_64` has an invalid `url`"},
      {{{"version", "0.7.0"}, {"url", "not a url"}}, "`url` is not an absolute URL"},
      {{{"version", "0.7.0"}, {"signature", false}}, "`signature` is not a string"},
  };
  for (const auto& c : cases) {
    auto m = parse_release_manifest(c.manifest);
    ASSERT_FALSE(m.ok()) << c.manifest;
    EXPECT_EQ(m.error(), "invalid release manifest: " + c.error) << c.manifest;
  }
}

TEST(ReleaseManifest, ChoosesThePlatformEntry) {
  // The order is the preference: the deb entry wins over the plain one when a manifest has both.
  const std::vector<std::string> keys = {"linux-x86_64-deb", "linux-x86_64"};
  struct Case {
    json manifest;
    std::string url_or_error;
  };
  // A matching entry in `platforms` goes before the top-level `url`, which is used when there is
  // no `platforms` object.
  const Case cases[] = {
      {{{"version", "1.0.0"},
        {"platforms",
         {{"linux-x86_64", kEntry}, {"linux-x86_64-deb", {{"url", "https://x.test/deb"}, {"signature", "s"}}}}}},
       "https://x.test/deb"},
      {{{"version", "1.0.0"}, {"platforms", {{"linux-x86_64", kEntry}}}, {"url", "https://x.test/top"}}, kEntry["url"]},
      {{{"version", "1.0.0"}, {"platforms", {{"windows-x86_64", kEntry}}}},
       "None of the fallback platforms `linux-x86_64-deb, linux-x86_64` were found in the response `platforms` object"},
      {{{"version", "1.0.0"}, {"url", "https://x.test/top"}, {"signature", "s"}}, "https://x.test/top"},
      {{{"version", "1.0.0"}, {"signature", "s"}}, "the `url` field was not set on the updater response"},
      {{{"version", "1.0.0"}, {"url", "https://x.test/top"}},
       "the `signature` field was not set on the updater response"},
  };
  for (const auto& c : cases) {
    auto m = parse_release_manifest(c.manifest);
    // Every manifest here must parse, also those without a url or signature, so that the error
    // compared below comes from the choice.
    ASSERT_TRUE(m.ok()) << m.error();
    auto entry = choose_platform_entry(*m, keys);
    EXPECT_EQ(entry.ok() ? entry->url : entry.error(), c.url_or_error) << c.manifest;
  }
}

// Lower-case t and z, a leap second of 60 and February 29 in 2024 are accepted. The same day in
// 2025, a fraction without digits and an offset without its colon are not.
TEST(Rfc3339, TakesOnlyRealDateTimes) {
  for (const char* good :
       {"2026-12-18T22:45:42Z", "2026-12-18t22:45:42z", "2024-02-29T00:00:00.5-03:30", "2026-06-30T23:59:60+00:00"})
    EXPECT_TRUE(is_rfc3339(good)) << good;
  for (const char* bad : {"", "2026-12-18", "2026-12-18 22:45:42Z", "2026-13-01T00:00:00Z", "2025-02-29T00:00:00Z",
                          "2026-12-18T24:00:00Z", "2026-12-18T22:45:42", "2026-12-18T22:45:42.Z",
                          "2026-12-18T22:45:42+0800", "2026-12-18T22:45:42Zjunk"})
    EXPECT_FALSE(is_rfc3339(bad)) << bad;
}

// The braces are recognised plain or as %7B and %7D, and the value put in is percent-encoded: `+`
// becomes %2B and the line feed %0A. An `unknown` bundle type adds no key of its own, while `deb`
// puts a more specific key before the plain one.
TEST(UpdatePlatform, SubstitutesPlaceholdersAsWrittenAndEncoded) {
  UpdatePlatform p{"linux", "x86_64", "unknown"};
  EXPECT_EQ(substitute_placeholders("https://u.test/{{target}}/{{arch}}/%7B%7Bcurrent_version%7D%7D?b={{bundle_type}}",
                                    "1.0.0+build\n", p),
            "https://u.test/linux/x86_64/1.0.0%2Bbuild%0A?b=unknown");
  EXPECT_EQ(substitute_placeholders("https://u.test/desktop/latest.json", test::kAppVersion, p),
            "https://u.test/desktop/latest.json");
  EXPECT_EQ(platform_keys(p), std::vector<std::string>{"linux-x86_64"});
  EXPECT_EQ(platform_keys({"linux", "x86_64", "deb"}), (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
}

}  // namespace
}  // namespace orvik
