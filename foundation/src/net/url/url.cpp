#include "net/url/url.h"

#include "net/url/parser.h"
#include "net/url/percent_encode.h"
#include "net/url/scheme.h"

namespace orvik::url {

namespace {

// A URL whose host is missing or empty, or a file URL, has no userinfo or port.
bool cannot_have_credentials(const Url::Record& r) { return !r.host || r.host->empty() || r.scheme == "file"; }

// Clearing the query or fragment of an opaque path drops the path's
// trailing spaces, which the serialisation could no longer tell apart.
void strip_trailing_spaces_of_opaque_path(Url::Record& r) {
  if (!r.opaque_path || r.fragment || r.query) return;
  auto& path = *r.opaque_path;
  while (!path.empty() && path.back() == ' ') path.pop_back();
}

// The search and hash setters: "" removes the component, else one leading
// `mark` is dropped and the rest parsed as the component.
void set_query_or_fragment(Url::Record& r, std::optional<std::string>& field, std::string_view value, char mark,
                           ParseState state) {
  if (value.empty()) {
    field.reset();
    strip_trailing_spaces_of_opaque_path(r);
    return;
  }
  if (value.front() == mark) value.remove_prefix(1);
  field.emplace();
  run_parser(value, nullptr, r, state);
}

}  // namespace

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  // Parsed in place and returned as it is (one object on every way out):
  // the record is large to move.
  std::optional<Url> url(Url(Record{}));
  if (!run_parser(input, base ? &base->record_ : nullptr, url->record_)) url.reset();
  return url;
}

bool Url::is_special() const { return is_special_scheme(record_.scheme); }

std::string_view Url::scheme() const { return record_.scheme; }

bool Url::has_credentials() const { return !record_.username.empty() || !record_.password.empty(); }

std::optional<std::uint16_t> Url::port_number() const { return record_.port; }

void Url::set_pathname(std::string_view value) {
  if (record_.opaque_path) return;
  record_.path.clear();
  run_parser(value, nullptr, record_, ParseState::PathStart);
}

void Url::set_search(std::string_view value) {
  set_query_or_fragment(record_, record_.query, value, '?', ParseState::Query);
}

void Url::set_hash(std::string_view value) {
  set_query_or_fragment(record_, record_.fragment, value, '#', ParseState::Fragment);
}

void Url::set_username(std::string_view value) {
  if (cannot_have_credentials(record_)) return;
  record_.username = percent_encode(value, EncodeSet::Userinfo);
}

void Url::set_password(std::string_view value) {
  if (cannot_have_credentials(record_)) return;
  record_.password = percent_encode(value, EncodeSet::Userinfo);
}

}  // namespace orvik::url
