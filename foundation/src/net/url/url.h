#pragma once
// A WHATWG URL (the URL Standard, as browsers read it): parsing against an
// optional base, the serialisations and the setters the command layer uses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik::url {

class Url {
 public:
  // Nothing when `input` is not a valid URL (against `base` when given).
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

  // The getters of the URL API, with their punctuation ("https:", "?q", "#f").
  std::string href() const;
  std::string origin() const;  // "null" for an opaque origin
  std::string protocol() const;
  std::string username() const;
  std::string password() const;
  std::string host() const;
  std::string hostname() const;
  std::string port() const;  // "" for the scheme's default port
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;

  bool is_special() const;
  std::string_view scheme() const;  // without ":"
  bool has_credentials() const;
  std::optional<std::uint16_t> port_number() const;  // nothing for the default

  // The setters of the URL API.
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);

  // Internal record; public so the parser and serialiser can share it.
  struct Record {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialised host
    std::optional<std::uint16_t> port;
    std::vector<std::string> path;
    std::optional<std::string> opaque_path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  const Record& record() const { return record_; }

 private:
  explicit Url(Record record) : record_(std::move(record)) {}
  Record record_;
};

// application/x-www-form-urlencoded serialisation of name/value pairs.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace orvik::url
