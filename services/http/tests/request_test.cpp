/*
 * Checks how a query value is looked up by name: names and values are both form-decoded, and the
 * result tells a missing value from an empty one.
 */
#include "http/request.h"

#include <gtest/gtest.h>

namespace orvik::http {
namespace {

// The target is stored undecoded, so the escapes in the cases reach query_value as written.
Request request_for(std::string target) {
  RequestMessage message;
  message.target(target);
  return Request(std::move(message));
}

TEST(Request, QueryValuesAreFormDecoded) {
  struct Case {
    const char* target;
    const char* name;
    // nullopt covers an absent name and an undecodable value; a name without an equals sign is
    // present and empty.
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"/f?path=docs%2Fa%20b.md", "path", "docs/a b.md"},
      {"/f?q=a+b&q=second", "q", "a b"},  // the first one counts
      {"/f?x=1&path=", "path", ""},
      {"/f?path", "path", ""},
      {"/f?my+key=v", "my key", "v"},
      {"/f?%70ath=v", "path", "v"},
      {"/f?path=%E4%BD%A0", "path", "\xE4\xBD\xA0"},
      {"/f?other=1", "path", std::nullopt},
      {"/f", "path", std::nullopt},
      {"/f?path=%zz", "path", std::nullopt},  // broken escape
  };
  for (const Case& c : cases) EXPECT_EQ(request_for(c.target).query_value(c.name), c.value) << c.target;
}

}  // namespace
}  // namespace orvik::http
