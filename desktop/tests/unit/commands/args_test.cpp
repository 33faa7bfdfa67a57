/*
 * Checks how `Args` takes typed values out of a command's JSON arguments, and the exact text it
 * gives when it refuses. Each test builds an `Args` from a command name and a payload and calls
 * getters by key; a refusal arrives as an `InvalidArgs` exception, which `rejection` turns into
 * its text. The texts are compared whole, so one changed word in `Args` fails here. Required
 * getters refuse a missing key, while the optional ones return an empty optional.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using nlohmann::json;

// Gives the refusal's text, or an empty string when `take` returns normally, so an accepted value
// compares equal to "". An exception of another type is not caught and fails the test.
std::string rejection(const std::function<void()>& take) {
  try {
    take();
  } catch (const InvalidArgs& e) {
    return e.what();
  }
  return "";
}

struct IntegerCase {
  // Spliced unquoted into the JSON text, so "3" with its quotes becomes a JSON string and 3
  // without them a number.
  const char* raw;
  bool accepted;
  const char* reason;  // expected reason when refused
};

class IntegerArgument : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerArgument, AcceptsOnlyPlainWholeNumbersInRange) {
  const auto& c = GetParam();
  Args args("moss_live_stop", json::parse(std::string(R"({"handle": )") + c.raw + "}"));
  std::string text = rejection([&] { (void)args.integer("handle"); });
  if (c.accepted) {
    EXPECT_EQ(text, "");
  } else {
    EXPECT_EQ(text, std::string("invalid args `handle` for command `moss_live_stop`: ") + c.reason);
  }
}

// 18446744073709551615 is 2^64 - 1 and passes, while one more no longer fits the parser's integer
// types, is read as a double and is refused as floating point. `1.0` and `1e2` are whole in value
// but are read as doubles too. -1 stays an integer, so its text speaks of the value and not of the
// type.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerArgument,
    ::testing::Values(IntegerCase{"0", true, ""}, IntegerCase{"3", true, ""},
                      IntegerCase{"18446744073709551615", true, ""},
                      IntegerCase{"18446744073709551616", false,
                                  "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
                      IntegerCase{"1.0", false, "invalid type: floating point `1.0`, expected u64"},
                      IntegerCase{"2.5", false, "invalid type: floating point `2.5`, expected u64"},
                      IntegerCase{"1e2", false, "invalid type: floating point `100.0`, expected u64"},
                      IntegerCase{"-1", false, "invalid value: integer `-1`, expected u64"},
                      IntegerCase{"\"3\"", false, "invalid type: string \"3\", expected u64"},
                      IntegerCase{"null", false, "invalid type: null, expected u64"},
                      IntegerCase{"true", false, "invalid type: boolean `true`, expected u64"}));

// The cases above check only the refusal text; this one checks the number itself at the top of the
// range, where a detour through a signed integer or a double would change it.
TEST(Args, IntegerValueIsReturned) {
  Args args("moss_live_stop", json::parse(R"({"handle": 18446744073709551615})"));
  EXPECT_EQ(args.integer("handle"), 18446744073709551615ull);
}

TEST(Args, MissingRequiredKeyNamesCommandAndKey) {
  Args args("notify_show", json::object());
  EXPECT_EQ(rejection([&] { (void)args.string("title"); }),
            "invalid args `title` for command `notify_show`: command notify_show missing required key title");
}

TEST(Args, ArgumentObjectThatIsNotAnObjectCountsAsMissingKeys) {
  for (const json& value : {json(), json::array({1}), json("x")}) {
    Args args("notify_show", value);
    EXPECT_EQ(rejection([&] { (void)args.string("title"); }),
              "invalid args `title` for command `notify_show`: command notify_show missing required key title");
    EXPECT_EQ(args.optional_string("title"), std::nullopt);
  }
}

// Here `std::nullopt` takes the place of the JSON payload. Even an optional getter refuses it,
// where an absent key would give an empty optional.
TEST(Args, BytesPayloadIsRefusedForEveryKey) {
  Args args("audit_read_tail", std::nullopt);
  EXPECT_EQ(rejection([&] { (void)args.optional_integer("n"); }),
            "invalid args `n` for command `audit_read_tail`: command audit_read_tail expected a value for key n "
            "but the IPC call used a bytes payload");
}

TEST(Args, OptionalKindsTreatNullAndMissingAsAbsent) {
  Args args("x", json::parse(R"({"s": null, "b": null, "n": null, "j": null, "l": null})"));
  for (const char* key : {"s", "missing"}) {
    EXPECT_EQ(args.optional_string(key), std::nullopt);
    EXPECT_EQ(args.optional_bool(key), std::nullopt);
    EXPECT_EQ(args.optional_json(key), std::nullopt);
    EXPECT_EQ(args.optional_string_list(key), std::nullopt);
  }
  EXPECT_EQ(args.optional_integer("n"), std::nullopt);
}

TEST(Args, AnyJsonTakesNullButNeedsTheKey) {
  Args args("app_set_config", json::parse(R"({"patch": null})"));
  EXPECT_TRUE(args.any_json("patch").is_null());
  Args without("app_set_config", json::object());
  EXPECT_EQ(rejection([&] { (void)without.any_json("patch"); }),
            "invalid args `patch` for command `app_set_config`: command app_set_config missing required key patch");
}

TEST(Args, TypeMismatchTexts) {
  Args args("t", json::parse(R"({"purpose": 5, "flag": "yes", "list": ["a", 1], "notlist": {"a": 1}})"));
  EXPECT_EQ(rejection([&] { (void)args.string("purpose"); }),
            "invalid args `purpose` for command `t`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(rejection([&] { (void)args.optional_bool("flag"); }),
            "invalid args `flag` for command `t`: invalid type: string \"yes\", expected a boolean");
  // One bad element refuses the whole list, and the text describes that element, the integer 1,
  // and not the list.
  EXPECT_EQ(rejection([&] { (void)args.optional_string_list("list"); }),
            "invalid args `list` for command `t`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(rejection([&] { (void)args.optional_string_list("notlist"); }),
            "invalid args `notlist` for command `t`: invalid type: map, expected a sequence");
}

TEST(Args, StringListKeepsOrder) {
  Args args("t", json::parse(R"({"grantRefs": ["b", "a", ""]})"));
  EXPECT_EQ(args.optional_string_list("grantRefs"), (std::vector<std::string>{"b", "a", ""}));
}

}  // namespace
}  // namespace orvik
