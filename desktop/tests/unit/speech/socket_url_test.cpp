// The speech-recognition stream's URL under the API base, and the opening
// request built from a websocket URL.
#include <gtest/gtest.h>

#include "commands/speech/asr_url.h"
#include "net/ws/upgrade_request.h"

namespace orvik::test {
namespace {

const std::string kAsr = "/api/v1/interview/asr/stream";
const std::string kDuplex = "/api/v1/interview/seeduplex/stream";

// Each base is turned into a socket URL, and that URL is fed to build_upgrade_request, so the
// table also pins the Host header that follows from it.
TEST(AsrSocketUrl, FromTheApiBase) {
  struct Case {
    std::string base, endpoint, key;
    std::string url;   // or the error text
    std::string host;  // the Host header; empty for an error
  };
  // Trailing slashes and the fragment are dropped, a query on the base stays in front of the key,
  // and an empty key adds no query. The key is form-encoded: a b&c=d becomes a+b%26c%3Dd. A port
  // is left out when it is the scheme's default, so 443 goes from https but stays with http.
  const Case cases[] = {
      {"http://127.0.0.1:8377", kAsr, "abc123XYZ", "ws://127.0.0.1:8377" + kAsr + "?key=abc123XYZ", "127.0.0.1:8377"},
      {"https://svc.example/seg/?a=1", kDuplex, "k", "wss://svc.example/seg" + kDuplex + "?a=1&key=k", "svc.example"},
      {"https://svc.example/?", kAsr, "k", "wss://svc.example" + kAsr + "?key=k", "svc.example"},
      {"http://h/", kAsr, "a b&c=d", "ws://h" + kAsr + "?key=a+b%26c%3Dd", "h"},
      {"http://h/", kAsr, "", "ws://h" + kAsr, "h"},
      {" \u3000https://h:443/x//#frag\t", kAsr, "", "wss://h/x" + kAsr, "h"},
      {"http://h:443", kAsr, "", "ws://h:443" + kAsr, "h:443"},
      {"https://h:80/", kAsr, "", "wss://h:80" + kAsr, "h:80"},
      {"http://[::1]:9000/", kAsr, "", "ws://[::1]:9000" + kAsr, "[::1]:9000"},
      {"https://h/p%20q/", kAsr, "", "wss://h/p%20q" + kAsr, "h"},
      {"not a url", kAsr, "k", "ARGS_INVALID: api_base_url 非法: relative URL without a base", ""},
      {"ftp://h/", kAsr, "k", "ARGS_INVALID: api_base_url scheme 不支持: ftp", ""},
      {"file:///tmp", kAsr, "k", "ARGS_INVALID: api_base_url scheme 不支持: file", ""},
  };
  for (const Case& c : cases) {
    auto url = asr_ws_url(c.base, c.endpoint, c.key);
    // An empty host marks a row that must fail; its url column then holds the error text.
    if (c.host.empty()) {
      ASSERT_FALSE(url) << c.base;
      EXPECT_EQ(url.error(), c.url);
      continue;
    }
    ASSERT_TRUE(url) << c.base << ": " << url.error();
    EXPECT_EQ(*url, c.url);
    auto request = ws::build_upgrade_request(*url, {});
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->host_header, c.host);
  }
}

TEST(UpgradeRequest, WhereItConnectsAndWhatItRefuses) {
  // The host to connect to comes without the brackets of the IPv6 literal, though the Host header
  // keeps them, as the table above shows. A tab inside a header value is allowed.
  auto plain = ws::build_upgrade_request("ws://[::1]:9000/a/b?c=d", {{"X-One", "1\t2"}});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(plain->tls);
  EXPECT_EQ(plain->host, "::1");
  EXPECT_EQ(plain->port, "9000");
  EXPECT_EQ(plain->target, "/a/b?c=d");
  ASSERT_EQ(plain->headers.size(), 1u);

  auto secure = ws::build_upgrade_request("wss://svc.example/v1/realtime?model=m", {});
  ASSERT_TRUE(secure);
  EXPECT_TRUE(secure->tls);
  // With no port in the URL, wss falls back to 443, and the Host header leaves it out.
  EXPECT_EQ(secure->port, "443");
  EXPECT_EQ(secure->host_header, "svc.example");

  // A scheme other than ws or wss, a URL without its colon, control characters in a value and a
  // space in a header name are all refused. A CR LF let through would end the line and begin a
  // header of its own.
  const std::pair<std::string, std::vector<http::Header>> refused[] = {
      {"https://svc.example/", {}},
      {"ws//svc.example/", {}},
      {"wss://svc.example/", {{"Authorization", "Bearer a\x01secret"}}},
      {"wss://svc.example/", {{"Authorization", "Bearer a\x7fsecret"}}},
      {"wss://svc.example/", {{"Authorization", "Bearer a\r\nX-Injected: secret"}}},
      {"wss://svc.example/", {{"Bad Name", "v"}}},
  };
  for (const auto& [url, headers] : refused) {
    auto request = ws::build_upgrade_request(url, headers);
    ASSERT_FALSE(request) << url;
    EXPECT_EQ(request.error().find("secret"), std::string::npos) << "a value is never quoted";
  }
}

}  // namespace
}  // namespace orvik::test
