// libFuzzer target: the URL parser and the setters. The input is lines (the
// parser drops line breaks from a URL anyway):
//   the URL text
//   a base to parse it against (optional; an empty line for none)
//   setters (optional): p, s, h, u or w (pathname, search, hash, username,
//   password), then the value
// Every URL made must serialise to printable ASCII and read back from its
// href as the same record: the href is what callers store and send.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url/url.h"

namespace {

using orvik::url::Url;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    std::size_t lf = text.find('\n');
    lines.push_back(text.substr(0, lf));
    if (lf == std::string_view::npos) return lines;
    text.remove_prefix(lf + 1);
  }
}

[[noreturn]] void fault(const char* what, const std::string& href) {
  std::fprintf(stderr, "url fuzz: %s: %s\n", what, href.c_str());
  std::abort();
}

bool same_record(const Url::Record& a, const Url::Record& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host &&
         a.port == b.port && a.path == b.path && a.opaque_path == b.opaque_path && a.query == b.query &&
         a.fragment == b.fragment;
}

void check(const Url& url) {
  std::string href = url.href();
  for (char c : href)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
      fault("href is not printable ASCII", href);
  auto again = Url::parse(href);
  if (!again) fault("href does not parse", href);
  if (!same_record(again->record(), url.record())) fault("href reads back as another URL", href);
  if (again->href() != href) fault("href changes when read back", href);
  // The getters the command layer reads, for the sanitizers.
  (void)url.origin();
  (void)url.host();
  (void)url.search();
  (void)url.hash();
}

void apply_setter(Url& url, std::string_view line) {
  if (line.empty()) return;
  std::string_view value = line.substr(1);
  switch (line.front()) {
    case 'p': url.set_pathname(value); break;
    case 's': url.set_search(value); break;
    case 'h': url.set_hash(value); break;
    case 'u': url.set_username(value); break;
    case 'w': url.set_password(value); break;
    default: return;
  }
  check(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(data), size));
  std::optional<Url> base;
  if (lines.size() > 1 && !lines[1].empty()) {
    base = Url::parse(lines[1]);
    if (!base) return 0;
    check(*base);
  }
  auto url = Url::parse(lines[0], base ? &*base : nullptr);
  if (!url) return 0;
  check(*url);
  for (std::size_t i = 2; i < lines.size(); ++i) apply_setter(*url, lines[i]);
  return 0;
}
