// URLs of backend paths.
#include <gtest/gtest.h>

#include "net/backend/api_url.h"

namespace orvik {
namespace {

using backend::append_query_pairs;
using backend::build_api_url;
using backend::tenant_query_url;

// Gives a failure a text of its own, so a comparison with an expected URL prints the reason and
// never dereferences a result without a value.
std::string text_of(const Result<std::string>& r) { return r ? *r : "error " + r.error(); }

TEST(ApiUrl, BuildsThePathUnderTheBaseWithTheTenantLast) {
  struct Case {
    std::string base, path, tenant, url, without_tenant;
  };
  const std::string p = "api/v1/neural/snapshot";
  // The path replaces the base's own, so /base/path/ disappears, while the base's query and
  // fragment stay. The base counts as ending in one slash, which lands in whatever part comes
  // last: "?x=1" becomes "?x=1/", and then "&tenant_id=t1" follows. A tenant_id already in the
  // base is kept beside the new one. Dot segments resolve, so "runs/a b/../c" becomes "runs/c". A
  // space is %20 in the path but + in the query, where ~ is escaped as well.
  const std::vector<Case> cases = {
      {"https://cc.example", p, "t1", "https://cc.example/api/v1/neural/snapshot?tenant_id=t1",
       "https://cc.example/api/v1/neural/snapshot"},
      {"https://cc.example//", p, "t1", "https://cc.example/api/v1/neural/snapshot?tenant_id=t1",
       "https://cc.example/api/v1/neural/snapshot"},
      {"https://cc.example:8443/base/path/", p, "t1", "https://cc.example:8443/api/v1/neural/snapshot?tenant_id=t1",
       "https://cc.example:8443/api/v1/neural/snapshot"},
      {"https://cc.example?x=1", p, "t1", "https://cc.example/api/v1/neural/snapshot?x=1/&tenant_id=t1",
       "https://cc.example/api/v1/neural/snapshot?x=1/"},
      {"https://cc.example?tenant_id=x&y=2", p, "t1",
       "https://cc.example/api/v1/neural/snapshot?tenant_id=x&y=2/&tenant_id=t1",
       "https://cc.example/api/v1/neural/snapshot?tenant_id=x&y=2/"},
      {"https://cc.example/#frag", p, "t1", "https://cc.example/api/v1/neural/snapshot?tenant_id=t1#frag/",
       "https://cc.example/api/v1/neural/snapshot#frag/"},
      {"http://127.0.0.1:8377", "api/v1/runs/a b/../c", "a b&c=d/中",
       "http://127.0.0.1:8377/api/v1/runs/c?tenant_id=a+b%26c%3Dd%2F%E4%B8%AD", "http://127.0.0.1:8377/api/v1/runs/c"},
      {"HTTPS://CC.Example", "api/v1/x y", "*-._~", "https://cc.example/api/v1/x%20y?tenant_id=*-._%7E",
       "https://cc.example/api/v1/x%20y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(build_api_url(c.base, c.path, c.tenant)), c.url) << c.base;
    // The same base and path must give the same URL up to the tenant pair, with no "?" left behind
    // when the base has no query.
    EXPECT_EQ(text_of(tenant_query_url(c.base, c.path)), c.without_tenant) << c.base;
  }
}

TEST(ApiUrl, UnusableBasesNameTheReason) {
  struct Case {
    std::string base, message;
  };
  // A base of slashes alone fails just as an empty one does, for want of a scheme.
  const std::vector<Case> cases = {
      {"cc.example", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"///", "relative URL without a base"},
      {"https://", "empty host"},
      {"https://cc.example:99999", "invalid port number"},
      {"https://cc.example:12a", "invalid port number"},
      {"https://1.2.3.256", "invalid IPv4 address"},
      {"https://[::1", "invalid IPv6 address"},
      {"https://[:::1]", "invalid IPv6 address"},
      {"https://cc<example", "invalid domain character"},
      {"https://xn--a.example", "invalid international domain name"},
  };
  for (const auto& c : cases) {
    auto built = build_api_url(c.base, "api/v1/x", "t");
    // The streamed `*built` is evaluated only when the assertion fails, which is when there is a
    // value to show.
    ASSERT_FALSE(built) << c.base << " -> " << *built;
    EXPECT_EQ(built.error(), "ARGS_INVALID: base_url 非法: " + c.message) << c.base;
    // Both builders must refuse a bad base with the same text, prefix included.
    EXPECT_EQ(tenant_query_url(c.base, "api/v1/x").error(), built.error()) << c.base;
  }
}

// Pairs keep the order given, and each value is form-encoded: "r 1" becomes "r+1" and "t&1"
// becomes "t%261", so a value cannot start another pair.
TEST(ApiUrl, AppendsPairsInOrder) {
  EXPECT_EQ(text_of(append_query_pairs("https://cc.example/api/v1/runs/r",
                                       {{"run_key", "r 1"}, {"tenant_id", "t&1"}, {"accept_changed", "true"}})),
            "https://cc.example/api/v1/runs/r?run_key=r+1&tenant_id=t%261&accept_changed=true");
  // An existing query is continued with "&" instead of being replaced.
  EXPECT_EQ(text_of(append_query_pairs("https://cc.example/p?a=1", {{"b", "2"}})), "https://cc.example/p?a=1&b=2");
  // The error here has no "base_url 非法" part, unlike the one from build_api_url.
  EXPECT_EQ(append_query_pairs("not a url", {{"b", "2"}}).error(), "ARGS_INVALID: relative URL without a base");
}

// Routes of families below the base's own path: appended to the base as
// written, kept only while they stay under it.
TEST(ApiUrl, AppendedRoutesStayUnderTheBase) {
  struct Case {
    std::string base, route, url;  // url empty: refused for leaving the base
  };
  const std::string root = "/api/v1/interview";
  // What counts is the path after dot segments are resolved, and %2e is a dot there:
  // "/gw/api/v1/interview/%2e%2e/%2e%2e/admin" ends as "/gw/api/admin" and is refused. Dots that
  // stay inside are fine, as in "/a/./b", and a base of "/gw/.." is resolved before the
  // comparison. With a query or fragment in the base, the appended text falls into that part and
  // the path never reaches the root, so those are refused too.
  const std::vector<Case> cases = {
      {"https://cc.example", "/session", "https://cc.example/api/v1/interview/session"},
      {"https://cc.example//", "/", "https://cc.example/api/v1/interview/"},
      {"https://u:p@cc.example:8443/gw/", "/turn/stream?once=1",
       "https://u:p@cc.example:8443/gw/api/v1/interview/turn/stream?once=1"},
      {"https://cc.example/gw/..", "/a/./b", "https://cc.example/api/v1/interview/a/b"},
      {"https://cc.example/gw/", "/.", "https://cc.example/gw/api/v1/interview/"},
      {"https://cc.example/gw", "/%2e%2e/%2e%2e/admin", ""},
      {"https://cc.example/gw", "/x/../../y", ""},
      {"https://cc.example/gw?k=v", "/session", ""},
      {"https://cc.example/#f", "/session", ""},
      {"foo://cc.example", "/session", ""},
  };
  for (const auto& c : cases) {
    auto url = backend::appended_route_url(c.base, root, c.route);
    if (c.url.empty()) {
      // The alternative is asserted first, since std::get on the wrong one throws instead of
      // reporting the case.
      ASSERT_TRUE(std::holds_alternative<backend::RouteRefusal>(url)) << c.base << c.route;
      EXPECT_EQ(std::get<backend::RouteRefusal>(url).reason, "地址越出基址下的 /api/v1/interview");
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(url)) << c.base << c.route;
      EXPECT_EQ(std::get<std::string>(url), c.url);
    }
  }
  // A base that does not parse is refused with the parser's bare reason, without the ARGS_INVALID
  // prefix of build_api_url.
  auto broken = backend::appended_route_url("https://cc.example:99999", root, "/x");
  ASSERT_TRUE(std::holds_alternative<backend::RouteRefusal>(broken));
  EXPECT_EQ(std::get<backend::RouteRefusal>(broken).reason, "invalid port number");
  // The optional pairs are encoded in names as well as values: "a b" becomes "a+b" and "&" becomes
  // "%26".
  EXPECT_EQ(std::get<std::string>(backend::appended_route_url("http://h", root, "/v", {{"a b", "&"}})),
            "http://h/api/v1/interview/v?a+b=%26");
}

}  // namespace
}  // namespace orvik
