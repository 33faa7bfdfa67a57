#pragma once
// Certificates made for one test run: a certificate authority and the
// server certificates it signs, every private key in memory only. The
// authority's certificate goes to a file that SSL_CERT_FILE names for the
// program under test, which then trusts it beside the system's store.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvik::test {

// A server's certificate (PEM) and private key (PEM).
struct ServerIdentity {
  std::string certificate;
  std::string key;
};

class TestCa {
 public:
  explicit TestCa(const std::string& name);
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // A certificate for these DNS names and IP addresses, valid for a day.
  ServerIdentity issue(const std::vector<std::string>& dns_names, const std::vector<std::string>& addresses = {}) const;

  std::string certificate_pem() const;
  // The certificate written to `path`; returns `path`.
  std::filesystem::path write_certificate(const std::filesystem::path& path) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
};

}  // namespace orvik::test
