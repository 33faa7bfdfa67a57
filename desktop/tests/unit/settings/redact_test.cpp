// What the redactor blanks, cuts and keeps.
#include <gtest/gtest.h>

#include "commands/settings/redact.h"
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
  EXPECT_EQ(out["\u0130D"], in["\u0130D"]);
  EXPECT_EQ(out["summary"], "kept");
  EXPECT_EQ(out["count"], 3);
  EXPECT_EQ(out["ok"], true);
  EXPECT_EQ(out["nothing"], nullptr);
  EXPECT_EQ(out.size(), in.size()) << "keys keep their own case";
  EXPECT_EQ(in["apiKey"], "a") << "the input is not changed";
}

TEST(RedactValue, ArraysKeepTwentyItemsAndEveryLevelIsVisited) {
  json list = json::array();
  for (int i = 0; i < 25; ++i) list.push_back(i);
  json out = redact_value({{"outer", {{"list", list}, {"deep", {{{"secret_ref", "x"}, {"note", "Bearer abcdefg"}}}}}}});
  EXPECT_EQ(out["outer"]["list"].size(), 20u);
  EXPECT_EQ(out["outer"]["list"].back(), 19);
  EXPECT_EQ(out["outer"]["deep"][0]["secret_ref"], "***");
  EXPECT_EQ(out["outer"]["deep"][0]["note"], "***");
  for (json scalar : {json(1.5), json(-3), json(false), json(nullptr)}) EXPECT_EQ(redact_value(scalar), scalar);
}

}  // namespace
}  // namespace orvik::test
