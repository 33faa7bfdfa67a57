/*
 * Checks how a base URL is reduced to an origin and when that origin is trusted. normalize_origin
 * gives scheme, host and any non-default port, or nothing; is_trusted_origin accepts listed
 * loopback ports over http, the built-in origins and the caller's configured entries;
 * loopback_host judges the host alone. The extra ports come from a process-wide environment
 * variable read at each decision, so the tests that decide on trust hold a LocalPortsEnv to start
 * from a known state. It must be set before threads start and outlive them, because changing the
 * environment can race with readers.
 */
#include "settings/trusted_origin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "build_settings.h"

namespace orvik {
namespace {

// Sets ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS (or unsets it for nullptr) for one scope.
class LocalPortsEnv {
 public:
  explicit LocalPortsEnv(const char* value) { set(value); }
  // Leaves the variable unset; a value from before the scope is not put back.
  ~LocalPortsEnv() { set(nullptr); }
  void set(const char* value) {
    if (value) {
      // The last argument 1 overwrites a present value, so one object can step through several
      // settings. An empty text sets the variable to empty, which differs from nullptr.
      setenv(kName, value, 1);
    } else {
      unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = "ORVIK_DESKTOP_ALLOWED_LOCAL_PORTS";
};

std::vector<std::string> builtin_origins() {
  std::vector<std::string> out;
  std::string all = ORVIK_BUILTIN_TRUSTED_ORIGINS;
  // Splits at ";" and drops empty pieces. For "a;b" start goes 0, 2, 4 and the loop ends past size
  // 3; the last piece has no separator, so its end becomes the size.
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(NormalizeOrigin, ReducesToTheAsciiOriginOrNothing) {
  // The scheme's default port is dropped (443 for https, 80 for http) and others stay. Hosts are
  // rewritten to one form: 127.1 and 0x7f.1 both become 127.0.0.1. Any credentials give nothing,
  // even a password without a user, and 65536 is one past the highest port.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"HTTP://LOCALHOST:8377/x?y#z", "http://localhost:8377"},
      {"https://Example.COM:443/", "https://example.com"},
      {"http://example.com:80", "http://example.com"},
      {"https://example.com:8443/a", "https://example.com:8443"},
      {"http://127.1:8377", "http://127.0.0.1:8377"},
      {"http://0x7f.1/", "http://127.0.0.1"},
      {"http://[0:0:0:0:0:0:0:1]:8844/", "http://[::1]:8844"},
      {"https://bücher.example/", "https://xn--bcher-kva.example"},
      {"  \t https://example.com/ \n", "https://example.com"},
      {"https:\\\\example.com\\p", "https://example.com"},
      {"https://user@example.com/", std::nullopt},
      {"https://:pw@example.com/", std::nullopt},
      {"ws://example.com/", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"/api/v1", std::nullopt},
      {"", std::nullopt},
      {"https://exa mple.com/", std::nullopt},
      {"http://example.com:65536/", std::nullopt},
  };
  for (const auto& [text, origin] : cases) EXPECT_EQ(normalize_origin(text), origin) << text;
}

TEST(TrustedOrigin, LoopbackRuleAndUserinfo) {
  LocalPortsEnv env(nullptr);
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8377", true},
      {"http://127.0.0.1:8377/api/v1/x?tenant_id=t", true},
      {"HTTP://LOCALHOST:8377/x?y", true},
      {"http://localhost:8844/", true},
      {"http://[::1]:8377/", true},
      {"http://[0000:0000:0000:0000:0000:0000:0000:0001]:8844/", true},
      {"http://127.1:8377/", true},
      {"http://localhost/", false},  // port 80 is not listed
      {"https://localhost:8377/", false},
      {"http://127.0.0.1:8378/", false},
      {"http://127.0.0.2:8377/", false},
      {"http://0.0.0.0:8377/", false},
      {"http://localhost.:8377/", false},
      {"http://user@127.0.0.1:8377/", false},
      {"http://user:pw@localhost:8844/", false},
      {"http://:pw@[::1]:8377/", false},
      {"ws://127.0.0.1:8377/", false},
      {"", false},
  };
  for (const auto& [base, trusted] : cases) EXPECT_EQ(is_trusted_origin(base, {}), trusted) << base;
}

TEST(TrustedOrigin, EnvironmentPortsAreReadAtEachDecision) {
  LocalPortsEnv env(nullptr);
  EXPECT_EQ(allowed_local_ports(), (std::vector<std::uint16_t>{8377, 8844}));
  EXPECT_FALSE(is_trusted_origin("http://localhost/", {}));
  env.set("80");
  EXPECT_TRUE(is_trusted_origin("http://localhost/", {}));
  EXPECT_FALSE(is_trusted_origin("https://localhost/", {}));
  // Blanks and a leading plus are accepted, so " +9001" gives 9001. Entries that are empty,
  // negative, above 65535, ranges or not numbers are skipped one by one without spoiling the rest.
  // 8377 and the second 9000 are duplicates and appear once. The earlier 80 is gone, as each
  // setting replaces the last.
  env.set("9000, +9001,  ,-1,70000,9002-9003,abc,8377,+,-,9 000,9000");
  EXPECT_EQ(allowed_local_ports(), (std::vector<std::uint16_t>{8377, 8844, 9000, 9001}));
  EXPECT_TRUE(is_trusted_origin("http://127.0.0.1:9001/", {}));
  EXPECT_FALSE(is_trusted_origin("http://localhost/", {}));
  EXPECT_FALSE(is_trusted_origin("http://127.0.0.1:9002/", {}));
  env.set(
      "\u3000"
      "9100\u00A0");
  EXPECT_EQ(allowed_local_ports(), (std::vector<std::uint16_t>{8377, 8844, 9100}));
  env.set("9200,\xFF");  // not valid UTF-8: the variable counts as absent
  EXPECT_EQ(allowed_local_ports(), (std::vector<std::uint16_t>{8377, 8844}));
}

TEST(TrustedOrigin, BuiltinOriginsAreTrusted) {
  LocalPortsEnv env(nullptr);
  const auto builtins = builtin_origins();
  ASSERT_EQ(builtins.size(), 2u);
  for (const auto& origin : builtins) {
    ASSERT_EQ(origin.rfind("https://", 0), 0u) << origin;
    const std::string host = origin.substr(8);
    EXPECT_TRUE(is_trusted_origin(origin, {})) << origin;
    EXPECT_TRUE(is_trusted_origin(origin + "/api/v1/?x#y", {})) << origin;
    EXPECT_TRUE(is_trusted_origin("HTTPS://" + host + ":443/", {})) << origin;
    EXPECT_FALSE(is_trusted_origin("http://" + host, {})) << origin;
    EXPECT_FALSE(is_trusted_origin(origin + ":8443", {})) << origin;
    EXPECT_FALSE(is_trusted_origin("https://user@" + host, {})) << origin;
  }
  EXPECT_TRUE(is_trusted_origin(ORVIK_BUILTIN_API_BASE, {}));
}

TEST(TrustedOrigin, ConfiguredEntriesMatchAfterNormalising) {
  LocalPortsEnv env(nullptr);
  // The first three entries yield no origin and are passed over without hiding those after them.
  // The usable ones lose path, letter case and default port before they are compared.
  const std::vector<std::string> configured = {
      "not a url",
      "ws://cc.example.org",
      "# not skipped here, just unparsable",
      "HTTPS://CC.Example.ORG/api/",
      "https://other.example:443",
      "http://lan.example:8080/x",
  };
  const std::pair<const char*, bool> cases[] = {
      {"https://cc.example.org", true},
      {"https://cc.example.org/api/v1/neural?tenant_id=t", true},
      {"https://other.example/", true},
      {"http://lan.example:8080", true},
      {"http://cc.example.org", false},        // another scheme
      {"https://cc.example.org:8443", false},  // another port
      {"http://lan.example/", false},
      {"https://sub.cc.example.org", false},
      {"https://cc.example.org.evil.example", false},
      {"https://u:p@cc.example.org", false},
  };
  for (const auto& [base, trusted] : cases) EXPECT_EQ(is_trusted_origin(base, configured), trusted) << base;
  // The same base fails without the list, which shows that the trust above came from the
  // configured entry.
  EXPECT_FALSE(is_trusted_origin("https://cc.example.org", {}));
}

// Whether a base names this machine is the host's question, as the parser
// writes the host, whatever the scheme, port or credentials.
TEST(TrustedOrigin, ABaseNamesThisMachineByItsHostAlone) {
  struct Case {
    const char* base;
    std::optional<std::string> host;
  };
  // Unlike the trust decision, credentials and a ws scheme do not matter here. The host must match
  // whole, so a name that merely begins with localhost, or a loopback address in the query or
  // path, does not count. A bare "localhost" has no scheme and gives nothing.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8377/api", "127.0.0.1"},
      {"http://127.1:9", "127.0.0.1"},
      {"https://LOCALHOST/", "localhost"},
      {"http://[0:0:0:0:0:0:0:1]:8377", "[::1]"},
      {"http://u:p@localhost:8844/", "localhost"},
      {"ws://localhost:8377/", "localhost"},
      {"https://localhost-gateway.example", std::nullopt},
      {"https://cmd.example/api?from=127.0.0.1", std::nullopt},
      {"https://cmd.example/localhost#127.0.0.1", std::nullopt},
      {"http://127.0.0.2:8377", std::nullopt},
      {"http://localhost.:8377", std::nullopt},
      {"localhost", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(loopback_host(c.base), c.host) << c.base;
}

// Commands decide on many workers at once; the IDNA converter is shared.
TEST(TrustedOrigin, ConcurrentDecisionsAgreeWithSingleThreaded) {
  LocalPortsEnv env("9000");
  const std::vector<std::string> configured = {"https://bücher.example", "https://例え.テスト:8443/"};
  const std::vector<std::string> bases = {
      "https://BÜCHER.example/api", "https://xn--r8jz45g.xn--zckzah:8443",
      "http://[::1]:9000/",         "http://127.0.0.2:9000",
      "https://faß.example",        "https://例え.テスト/",
  };
  std::vector<bool> expected;
  for (const auto& base : bases) expected.push_back(is_trusted_origin(base, configured));
  // Pins the single-threaded answers to literals, so the threads are not compared with results
  // that are already wrong. The Unicode and xn-- spellings of a host meet in one form; the last
  // base fails only for lacking port 8443.
  EXPECT_EQ(expected, (std::vector<bool>{true, true, true, false, false, false}));
  // One int per thread lets each write its own element without a lock. A vector<bool> packs its
  // elements into shared bytes, and such writes would race.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        for (std::size_t i = 0; i < bases.size(); ++i)
          mismatches[t] += is_trusted_origin(bases[i], configured) != expected[i];
      }
    });
  }
  // Joining first makes the counts final before they are read, and ends the readers before env
  // unsets the variable.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace orvik
