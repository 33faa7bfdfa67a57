// What the redactor blanks, cuts and keeps.
#include <gtest/gtest.h>

#include "settings/redact.h"
#include "support/settings_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

TEST(RedactValue, StringsAreBlankedCutOrKept) {
  struct Case {
    std::string name;
    std::string in;
    std::string out;
  };
  // A prefix counts only at the start, in exact case, and when the trimmed text has at least 9
  // bytes: "Bearer x" has 8 and stays, "Bearer xy" has 9 and is blanked. Trimming serves that
  // decision alone; kept text holds on to its blanks. The length limit counts characters, not
  // bytes, so 300 Chinese characters (900 bytes) pass uncut. In the cut with leading blanks, 2
  // blanks and 298 letters make up the 300.
  const std::vector<Case> cases = {
      {"bearer of 8 bytes", "Bearer x", "Bearer x"},
      {"bearer of 9 bytes", "Bearer xy", "***"},
      {"bearer between blanks", "  Bearer token-value \n", "***"},
      {"blanks do not count towards the 9 bytes", "\u3000Bearer x\u3000", "\u3000Bearer x\u3000"},
      {"lower-case bearer", "bearer abcdefgh", "bearer abcdefgh"},
      {"bearer after other words", "auth: Bearer abcdefgh", "auth: Bearer abcdefgh"},
      {"vendor key", "sk-abcdef", "***"},
      {"vendor key of 8 bytes", "sk-abcde", "sk-abcde"},
      {"upper-case vendor prefix", "SK-abcdefgh", "SK-abcdefgh"},
      {"300 characters", std::string(300, 'a'), std::string(300, 'a')},
      {"301 characters", std::string(301, 'a'), std::string(300, 'a') + "…(截断)"},
      {"300 Chinese characters", repeat_text("审", 300), repeat_text("审", 300)},
      {"301 Chinese characters", repeat_text("审", 301), repeat_text("审", 300) + "…(截断)"},
      {"leading blanks kept in the cut", "  " + std::string(400, 'b'), "  " + std::string(298, 'b') + "…(截断)"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_value(json(c.in)), json(c.out)) << c.name;
}

TEST(RedactValue, SensitiveKeysAreFoundAfterFullLowerCasing) {
  // Key words are found anywhere inside a key, which is why "monkey" is blanked for its "key". The
  // value's type does not matter: an object, a null, a list and a number each become the same
  // "***".
  json in = {{"apiKey", "a"},
             {"monkey", {{"x", 1}}},
             {"Authorization", nullptr},
             {"tokens", {1, 2}},
             {"USER_PASSWD", 5},
             {"Phone", "1"},
             {"mobileNo", "1"},
             {"Set-Cookie", "1"},
             {"credentials", "1"},
             {"clientSecret", "1"},
             {"\u212AEY", "kelvin sign"},  // KELVIN SIGN lower-cases to "k"
             {"\u0130D", "dotted capital I, not a key word"},
             {"summary", "kept"},
             {"count", 3},
             {"ok", true},
             {"nothing", nullptr}};
  json out = redact_value(in);
  for (const char* key : {"apiKey", "monkey", "Authorization", "tokens", "USER_PASSWD", "Phone", "mobileNo",
                          "Set-Cookie", "credentials", "clientSecret", "\u212AEY"})
    EXPECT_EQ(out[key], "***") << key;
  // Looked up by the original spelling, since lower-casing is used for matching and must not leak
  // into the result.
  EXPECT_EQ(out["\u0130D"], in["\u0130D"]);
  EXPECT_EQ(out["summary"], "kept");
  EXPECT_EQ(out["count"], 3);
  EXPECT_EQ(out["ok"], true);
  EXPECT_EQ(out["nothing"], nullptr);
  EXPECT_EQ(out.size(), in.size()) << "keys keep their own case";
  EXPECT_EQ(in["apiKey"], "a") << "the input is not changed";
}

TEST(RedactValue, TrickyKeysAreMatchedAsIfLowerCasedInFull) {
  struct Case {
    std::string key;
    bool sensitive;
  };
  const std::string long_prefix(70, 'x');  // past any short-key handling
  // Keys such as "passwopasswd", "sesecret" and "coocookie" begin a key word, break off and begin
  // again, so a search that does not go back to the restart would miss them. "pastoken" leaves one
  // word for another. The Kelvin sign takes three bytes but lower-cases to a single "k", so it
  // completes "key" only with "ey" after it. A stray lead byte before "credential" must not
  // swallow the letter that follows.
  const std::vector<Case> cases = {
      {"ToKeN_id", true},
      {"tok", false},
      {"keY", true},
      {"k\u00E9y", false},
      {"k\u200Bey", false},
      {"\uFF34\uFF2F\uFF2B\uFF25\uFF2E", false},  // full-width letters stay beyond ASCII
      {"\u212A", false},
      {"\u212AE", false},
      {"mon\u212AEY", true},
      {"\u212A\u212AEY", true},
      {"author\u0130zation", false},  // its lower case has a combining dot after the "i"
      {"authorization\u0130", true},
      {"\u0130authorization", true},
      {"\xE2\x84"
       "ey",
       false},  // a cut Kelvin sign is no "k"
      {"\xC4"
       "credential",
       true},
      {"pass_wd", false},
      {"ppassword", true},
      {"passwopasswd", true},
      {"pastoken", true},
      {"sesecret", true},
      {"phphone", true},
      {"mobmobile", true},
      {"autauthorization", true},
      {"crcredential", true},
      {"coocookie", true},
      {"credentia", false},
      {"\u7528\u6237Token", true},
      {long_prefix, false},
      {long_prefix + "Token", true},
      {long_prefix + "\u212AEY", true},
      {long_prefix + "\u0130D", false},
      {"COOKIE" + long_prefix, true},
  };
  for (const auto& c : cases) {
    // The value "v" would be kept on its own account, so a blanked result can come only from the
    // key.
    json out = redact_value({{c.key, "v"}});
    EXPECT_EQ(out[c.key], c.sensitive ? "***" : "v") << c.key;
  }
}

TEST(RedactValue, TrickyValuesAreBlankedCutOrKept) {
  struct Case {
    std::string name;
    json in;
    json out;
  };
  // The widths are 1, 3, 4 and 2 bytes, 10 in all. 75 repeats are therefore exactly 300 characters
  // in 750 bytes, and a cut that counted bytes would land elsewhere.
  const std::string mixed = "a\u5BA1\U0001F600\u00E9";  // 4 characters of 1 to 4 bytes
  const std::string cut = "\u2026(\u622A\u65AD)";
  json twenty = json::array();
  // 19 numbers leave index 19, the last place that is kept, for the vendor key added below.
  for (int i = 0; i < 19; ++i) twenty.push_back(i);
  json twenty_out = twenty;
  twenty.push_back("sk-abcdefgh");
  twenty_out.push_back("***");
  // Starts from the already blanked list, so the added 21st item is the only difference from
  // twenty_out. The expected result is twenty_out itself: the surplus item vanishes and leaves no
  // mark.
  json twenty_one = twenty_out;
  twenty_one.push_back("sk-abcdefgh");
  // Trimming covers white space beyond ASCII (U+2003, U+0085, U+00A0, U+3000) but not the
  // zero-width space. 299 letters and an emoji are 300 characters and stay whole; one more letter
  // makes 301, and the emoji gives way to the cut mark. Several cases expect the input back
  // unchanged next to a changed part, so members that need no change must survive.
  const std::vector<Case> cases = {
      {"vendor key after white space beyond ASCII", "\u2003\u0085sk-abcdef\u00A0", "***"},
      {"bearer after no-break spaces", "\u00A0Bearer abcdefgh\u3000", "***"},
      {"a zero-width space is no white space", "\u200Bsk-abcdefgh", "\u200Bsk-abcdefgh"},
      {"299 letters and an emoji", std::string(299, 'a') + "\U0001F600", std::string(299, 'a') + "\U0001F600"},
      {"300 letters and an emoji", std::string(300, 'a') + "\U0001F600", std::string(300, 'a') + cut},
      {"300 emoji, 1200 bytes", repeat_text("\U0001F600", 300), repeat_text("\U0001F600", 300)},
      {"301 emoji", repeat_text("\U0001F600", 301), repeat_text("\U0001F600", 300) + cut},
      {"mixed widths cut inside a block", repeat_text(mixed, 100), repeat_text(mixed, 75) + cut},
      {"mixed widths cut after one character", repeat_text(mixed, 75) + "\U0001F600\U0001F600",
       repeat_text(mixed, 75) + cut},
      {"long text that is no longer than the limit, in an object",
       {{"note", repeat_text("\u5BA1", 300)}, {"n", 1}},
       {{"note", repeat_text("\u5BA1", 300)}, {"n", 1}}},
      {"only the last member changes",
       {{"a", 1}, {"b", {1, 2}}, {"z", "sk-abcdefgh"}},
       {{"a", 1}, {"b", {1, 2}}, {"z", "***"}}},
      {"the twentieth item changes", twenty, twenty_out},
      {"a change past the twentieth item is dropped with it", twenty_one, twenty_out},
      {"nested lists and objects",
       json::array({json::object({{"x", json::array({json::object({{"Token", 1}}), "Bearer abcdefgh"})}})}),
       json::array({json::object({{"x", json::array({json::object({{"Token", "***"}}), "***"})}})})},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_value(c.in), c.out) << c.name;
}

TEST(RedactValue, ArraysKeepTwentyItemsAndEveryLevelIsVisited) {
  json list = json::array();
  // The items are 0 to 24; the first twenty are kept, so the last one left is 19.
  for (int i = 0; i < 25; ++i) list.push_back(i);
  // "deep" is a list holding one object, hence the [0] below. Its two members are blanked for
  // different reasons: "secret_ref" by its key, "note" by its value.
  json out = redact_value({{"outer", {{"list", list}, {"deep", {{{"secret_ref", "x"}, {"note", "Bearer abcdefg"}}}}}}});
  EXPECT_EQ(out["outer"]["list"].size(), 20u);
  EXPECT_EQ(out["outer"]["list"].back(), 19);
  EXPECT_EQ(out["outer"]["deep"][0]["secret_ref"], "***");
  EXPECT_EQ(out["outer"]["deep"][0]["note"], "***");
  for (const json& scalar : {json(1.5), json(-3), json(false), json(nullptr)}) EXPECT_EQ(redact_value(scalar), scalar);
}

}  // namespace
}  // namespace orvik::test
