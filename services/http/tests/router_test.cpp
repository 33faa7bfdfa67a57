/*
 * Checks how a router turns a method and a path into a route, the decoded values of its named
 * segments and the methods that the path takes. The cases run against one shared table of routes,
 * so that a path known under another method can be told from a path that no route has.
 */
#include "http/router.h"

#include <gtest/gtest.h>

namespace orvik::http {
namespace {

Router sample_router() {
  Router router;
  // One handler is enough for the whole table: the test looks at which route is found and never
  // calls it.
  auto ok = [](const Request&) { return Reply(204); };
  router.route(Method::get, "/healthz", ok);
  router.route(Method::get, "/api/policy", ok);
  router.route(Method::post, "/api/policy", ok);
  // {upload_id} takes exactly one segment, so /api/artifacts/a/download/x has one segment too many
  // to match.
  router.route(Method::get, "/api/artifacts/{upload_id}/download", ok);
  router.route(Method::get, "/api/artifacts", ok);
  return router;
}

TEST(Router, MatchesMethodAndPath) {
  struct Case {
    Method method;
    const char* path;
    bool found;
    // Filled whether or not the method matched, and empty when no route has the path: POST
    // /healthz finds nothing yet lists GET. The vectors are compared in order, so GET must come
    // before POST.
    std::vector<Method> allowed;
    const char* id;  // value of {upload_id}, when found
  };
  const Case cases[] = {
      {Method::get, "/healthz", true, {Method::get}, nullptr},
      {Method::post, "/healthz", false, {Method::get}, nullptr},
      {Method::post, "/api/policy", true, {Method::get, Method::post}, nullptr},
      {Method::delete_, "/api/policy", false, {Method::get, Method::post}, nullptr},
      {Method::get, "/api/artifacts", true, {Method::get}, nullptr},
      {Method::get, "/api/artifacts/up-3/download", true, {Method::get}, "up-3"},
      {Method::get, "/api/artifacts/%E6%8A%A5%20x/download", true, {Method::get}, "\xE6\x8A\xA5 x"},
      // an empty named segment, a trailing slash, an extra segment, no leading slash
      {Method::get, "/api/artifacts//download", false, {}, nullptr},
      {Method::get, "/healthz/", false, {}, nullptr},
      {Method::get, "/api/artifacts/a/download/x", false, {}, nullptr},
      {Method::get, "healthz", false, {}, nullptr},
      // a named segment never holds a slash, a NUL or a broken escape
      {Method::get, "/api/artifacts/a%2Fb/download", false, {}, nullptr},
      {Method::get, "/api/artifacts/a%00/download", false, {}, nullptr},
      {Method::get, "/api/artifacts/a%4/download", false, {}, nullptr},
      {Method::get, "/api/artifacts/a%zz/download", false, {}, nullptr},
      // literal segments compare as sent
      {Method::get, "/%68ealthz", false, {}, nullptr},
      {Method::get, "/HEALTHZ", false, {}, nullptr},
  };
  Router router = sample_router();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto match = router.match(c.method, c.path);
    EXPECT_EQ(match.route != nullptr, c.found);
    EXPECT_EQ(match.allowed, c.allowed);
    if (c.id != nullptr) {
      // Fatal, as the checks below index the first parameter.
      ASSERT_EQ(match.params.size(), 1u);
      EXPECT_EQ(match.params[0].first, "upload_id");
      EXPECT_EQ(match.params[0].second, c.id);
    }
  }
}

TEST(Router, RefusesPatternsWithoutLeadingSlash) {
  Router router;
  // The refusal comes at registration, before any path is matched.
  EXPECT_THROW(router.route(Method::get, "healthz", [](const Request&) { return Reply(); }), std::invalid_argument);
}

}  // namespace
}  // namespace orvik::http
