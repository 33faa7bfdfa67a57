/*
 * Checks two string helpers against tables of input and expected output. The first percent-encodes
 * an id so that it stays one path segment, or refuses it with an error naming the argument. The
 * second cuts userinfo, query and fragment from a base URL.
 */
#include "net/backend/backend_path.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using backend::audit_base_url;
using backend::path_segment;

TEST(PathSegment, EscapesEverythingThatCouldLeaveTheSegment) {
  const std::pair<std::string, std::string> cases[] = {
      {"run-1_a~", "run-1_a~"},
      {"a/b", "a%2Fb"},
      {"a?b#c", "a%3Fb%23c"},
      {"50%", "50%25"},
      {"a\\b", "a%5Cb"},
      {"...", "%2E%2E%2E"},
      {"v1.2", "v1%2E2"},
      {"运行", "%E8%BF%90%E8%A1%8C"},
      {"", ""},
      {" x ", "%20x%20"},
  };
  for (const auto& [id, segment] : cases) {
    auto r = path_segment(id, "runKey");
    ASSERT_TRUE(r.ok()) << id;
    EXPECT_EQ(*r, segment) << id;
  }
}

TEST(PathSegment, RefusesDotSegments) {
  // Three dots pass above as %2E%2E%2E; one or two are refused, not escaped.
  for (const char* id : {".", ".."}) {
    auto r = path_segment(id, "blueprintId");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "ARGS_INVALID: blueprintId 不能是 \".\" 或 \"..\"");
  }
}

TEST(AuditBaseUrl, DropsUserinfoQueryAndFragment) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://cc.example/api?key=s3cret#f", "https://cc.example/api"},
      {"https://user:pw@cc.example:8443/x", "https://cc.example:8443/x"},
      {"http://a@b@127.0.0.1:8377#frag", "http://127.0.0.1:8377"},
      {"https://cc.example/p@th", "https://cc.example/p@th"},
      {"not a url?x=1", "not a url"},
  };
  for (const auto& [base, shown] : cases) EXPECT_EQ(audit_base_url(base), shown) << base;
}

}  // namespace
}  // namespace orvik
