// The one constant-time compare of keys and tokens: right for texts of any
// lengths, the empty one included.
#include "core/same_secret.h"

#include <gtest/gtest.h>

#include <string>

namespace orvik {
namespace {

TEST(SameSecret, OnlyTheSameTextIsTheSameSecret) {
  const std::string key = "0123456789abcdef";
  struct Case {
    std::string given;
    std::string expected;
    bool same;
  } cases[] = {
      {key, key, true},
      {"", "", true},
      {"x" + key.substr(1), key, false},
      {key.substr(0, 15) + "x", key, false},
      {key.substr(0, 8), key, false},
      {key + key, key, false},  // the key repeated is no key
      {key + "0", key, false},
      {"a", "", false},  // nothing expected: no modulo of a length of 0
      {"", key, false},
      {std::string("a\0b", 3), "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_secret(c.given, c.expected), c.same) << testing::PrintToString(c.given);
}

}  // namespace
}  // namespace orvik
