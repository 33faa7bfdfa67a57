/*
 * Parses a URL, or a part of one, into a Url::Record with a state machine that reads bytes.
 * run_parser cleans the input, then Parser::run hands the byte at the pointer to the handler of
 * the current state, which writes into the record, picks the next state and may move the pointer.
 * Handlers share the pointer, a text buffer and the start of the current authority part. A base
 * record supplies what a relative reference leaves out. With a state override, parsing begins in
 * that state, outer blanks are kept, and "?" and "#" no longer end a path, nor "#" a query.
 */
#include "net/url/parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/ascii_case.h"
#include "core/utf8.h"
#include "net/url/ascii.h"
#include "net/url/host.h"
#include "net/url/percent_encode.h"
#include "net/url/scheme.h"

namespace orvik::url {

namespace {

constexpr int kEof = -1;
// Room for the segments of most paths, made once.
constexpr std::size_t kUsualSegments = 8;

// Bytes that end a run, one table per component and kind of URL, so that a
// run is scanned one table look-up a byte.
using StopSet = std::array<bool, 256>;

constexpr StopSet stops_of(std::string_view bytes) {
  StopSet set{};
  for (char c : bytes) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// [special]
constexpr std::array<StopSet, 2> kAuthorityStops = {stops_of("@/?#"), stops_of("@/?#\\")};
// Colons and brackets stop a run because host() has to see each one to tell a port colon from
// those inside "[::1]". A backslash stops it only for special schemes, where it acts as a slash.
constexpr std::array<StopSet, 2> kHostStops = {stops_of(":[]/?#"), stops_of(":[]/?#\\")};
// [special][state override]
constexpr std::array<std::array<StopSet, 2>, 2> kSegmentStops = {
    {{stops_of("/?#"), stops_of("/")}, {stops_of("/?#\\"), stops_of("/\\")}}};

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Takes "C|" as well as "C:"; path() rewrites the bar to a colon when it stores the segment.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }

// The letter pair has to be a whole segment: "C:/x" and "C:" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Escaped dots count too, so "%2E" cannot stand as an ordinary segment.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go
// everywhere; invalid UTF-8 becomes U+FFFD as it would in a browser string.
// Most inputs need none of it and are read where they are; `storage` holds
// a cleaned copy otherwise.
std::string_view clean_input(std::string_view input, bool whole_url, std::string& storage) {
  if (whole_url) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  }
  // Sixteen bytes at a time in the lanes of vectors, then byte by byte.
  using Lanes = unsigned char __attribute__((vector_size(16)));
  // OR-ing all bytes together keeps the top bit if any byte had it, so one comparison with 0x80
  // after the loops tells whether the text is ASCII.
  Lanes high{};
  Lanes tabs_or_newlines{};
  std::size_t at = 0;
  for (; input.size() - at >= sizeof(Lanes); at += sizeof(Lanes)) {
    Lanes bytes;
    std::memcpy(&bytes, input.data() + at, sizeof bytes);
    high |= bytes;
    tabs_or_newlines |= (bytes == '\t') | (bytes == '\n') | (bytes == '\r');
  }
  unsigned any_high = 0;
  unsigned tab_or_newline = 0;
  for (std::size_t lane = 0; lane < sizeof(Lanes); ++lane) {
    any_high |= high[lane];
    tab_or_newline |= tabs_or_newlines[lane];
  }
  for (; at < input.size(); ++at) {
    const auto c = static_cast<unsigned char>(input[at]);
    any_high |= c;
    tab_or_newline |= static_cast<unsigned>(c == '\t' || c == '\n' || c == '\r');
  }
  const bool ascii = any_high < 0x80;
  if (!tab_or_newline && (ascii || is_valid_utf8(input))) return input;
  auto is_tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  storage.assign(input);
  storage.erase(std::remove_if(storage.begin(), storage.end(), is_tab_or_newline), storage.end());
  if (!ascii && !is_valid_utf8(storage)) storage = lossy_utf8(storage);
  return storage;
}

void shorten_path(Url::Record& url) {
  auto& path = url.path;
  // A drive letter that is the only segment stays, so ".." cannot climb above "C:" in a file URL.
  if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

class Parser {
 public:
  Parser(std::string_view input, const Url::Record* base, Url::Record& url, std::optional<ParseState> state_override)
      : input_(input),
        base_(base),
        url_(url),
        override_(state_override),
        state_(state_override.value_or(ParseState::SchemeStart)),
        special_(is_special_scheme(url.scheme)) {}

  bool run() {
    for (;; ++pointer_) {
      int c = at(pointer_);
      if (!step(c)) return false;
      if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return true;
    }
  }

 private:
  // Bytes are widened as unsigned, so 0xFF becomes 255 and cannot be mistaken for kEof.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size() ? static_cast<unsigned char>(input_[i]) : kEof;
  }
  std::string_view remaining() const {
    auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() ? input_.substr(next) : std::string_view();
  }
  std::string_view from_pointer() const {
    auto here = static_cast<std::size_t>(pointer_);
    return here < input_.size() ? input_.substr(here) : std::string_view();
  }
  bool special() const { return special_; }
  // Scheme changes go through here to keep `special_` in step; is_slash and the stop tables depend
  // on it.
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }
  bool is_slash(int c) const { return c == '/' || (c == '\\' && special()); }
  // Cancels the increment in run(), so the next state reads the same byte again.
  void back() { --pointer_; }
  void start_query() {
    url_.query.emplace();
    state_ = ParseState::Query;
  }
  void start_fragment() {
    url_.fragment.emplace();
    state_ = ParseState::Fragment;
  }

  // Right after a base's path and query were taken over: "?" and "#" start
  // a new query or fragment; anything else replaces the query and is read as
  // path once `trim_base_path` has cut the base's path.
  template <class TrimBasePath>
  void continue_after_base(int c, TrimBasePath trim_base_path) {
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != kEof) {
      url_.query.reset();
      // Runs before back(), because the trimming for file URLs looks at the text from the current
      // byte.
      trim_base_path();
      state_ = ParseState::Path;
      back();
    }
  }

  // The run of bytes from the pointer up to the first one `stop` accepts (or
  // the end), consumed in one go: the pointer is left on the run's last byte.
  template <class Stop>
  std::string_view take_run(Stop stop) {
    // The current byte must not be a stop byte; callers deal with those first. An empty run would
    // put the pointer one byte back, and run() would offer the same byte again without end.
    auto start = static_cast<std::size_t>(pointer_);
    std::size_t end = start;
    while (end < input_.size() && !stop(input_[end])) ++end;
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    return input_.substr(start, end - start);
  }
  bool ends_component(char c) const { return c == '/' || c == '?' || c == '#' || (c == '\\' && special_); }
  std::string_view take_run(const StopSet& stops) {
    return take_run([&stops](char b) { return stops[static_cast<unsigned char>(b)]; });
  }

  // One code point (here: one byte) in the current state. False on failure.
  bool step(int c) {
    switch (state_) {
      case ParseState::SchemeStart: return scheme_start(c);
      case ParseState::Scheme: return scheme(c);
      case ParseState::NoScheme: return no_scheme(c);
      case ParseState::SpecialRelativeOrAuthority:
        if (c == '/' && remaining().starts_with('/')) {
          state_ = ParseState::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = ParseState::Relative;
          back();
        }
        return true;
      case ParseState::PathOrAuthority:
        if (c == '/') {
          state_ = ParseState::Authority;
        } else {
          state_ = ParseState::Path;
          back();
        }
        return true;
      case ParseState::Relative: return relative(c);
      case ParseState::RelativeSlash: return relative_slash(c);
      case ParseState::SpecialAuthoritySlashes:
        state_ = ParseState::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining().starts_with('/')) {
          ++pointer_;
        } else {
          back();
        }
        return true;
      case ParseState::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = ParseState::Authority;
          back();
        }
        return true;
      case ParseState::Authority: return authority(c);
      case ParseState::Host: return host(c);
      case ParseState::Port: return port(c);
      case ParseState::File: return file(c);
      case ParseState::FileSlash: return file_slash(c);
      case ParseState::FileHost: return file_host(c);
      case ParseState::PathStart: return path_start(c);
      case ParseState::Path: return path(c);
      case ParseState::OpaquePath: return opaque_path(c);
      case ParseState::Query: return query(c);
      case ParseState::Fragment:
        if (c != kEof) percent_encode_into(*url_.fragment, take_run([](char) { return false; }), EncodeSet::Fragment);
        return true;
    }
    return false;
  }

  bool scheme_start(int c) {
    // Only a letter can begin a scheme; digits, "+", "-" and "." are accepted from the second byte
    // on.
    if (is_alpha(c)) {
      buffer_ += ascii_lower(static_cast<char>(c));
      state_ = ParseState::Scheme;
      return true;
    }
    state_ = ParseState::NoScheme;
    back();
    return true;
  }

  bool scheme(int c) {
    auto scheme_char = [](int b) { return is_alpha(b) || is_digit(b) || b == '+' || b == '-' || b == '.'; };
    if (scheme_char(c)) {
      auto run = take_run([&](char b) { return !scheme_char(static_cast<unsigned char>(b)); });
      for (char letter : run) buffer_ += ascii_lower(letter);
      return true;
    }
    if (c == ':') {
      set_scheme(std::move(buffer_));
      buffer_.clear();
      if (url_.scheme == "file") {
        state_ = ParseState::File;
      } else if (special() && base_ && base_->scheme == url_.scheme) {
        state_ = ParseState::SpecialRelativeOrAuthority;
      } else if (special()) {
        state_ = ParseState::SpecialAuthoritySlashes;
      } else if (remaining().starts_with('/')) {
        state_ = ParseState::PathOrAuthority;
        ++pointer_;
      } else {
        url_.opaque_path.emplace();
        state_ = ParseState::OpaquePath;
      }
      return true;
    }
    buffer_.clear();
    state_ = ParseState::NoScheme;
    // There was no scheme after all, as in "foo/bar". The increment in run() brings the pointer to
    // 0, and the whole input is read again as a relative reference.
    pointer_ = -1;
    return true;
  }

  bool no_scheme(int c) {
    // A base with an opaque path has no segments to resolve against, so only a fragment can be
    // added to it.
    if (!base_ || (base_->opaque_path && c != '#')) return false;
    if (base_->opaque_path) {
      set_scheme(base_->scheme);
      url_.opaque_path = base_->opaque_path;
      url_.query = base_->query;
      start_fragment();
      return true;
    }
    state_ = base_->scheme == "file" ? ParseState::File : ParseState::Relative;
    back();
    return true;
  }

  void copy_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  bool relative(int c) {
    // Has to come before is_slash, which accepts a backslash only once the base's scheme is known
    // to be special. `base_` is not null when no_scheme leads here.
    set_scheme(base_->scheme);
    if (is_slash(c)) {
      state_ = ParseState::RelativeSlash;
      return true;
    }
    copy_base_authority();
    url_.path = base_->path;
    url_.query = base_->query;
    // The base's last segment gives way to the new text: "c" against the path /a/b gives /a/c.
    // With "?", "#" or nothing, the base's path stays whole.
    continue_after_base(c, [this] { shorten_path(url_); });
    return true;
  }

  bool relative_slash(int c) {
    if (special() && (c == '/' || c == '\\')) {
      state_ = ParseState::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
      state_ = ParseState::Authority;
    } else {
      copy_base_authority();
      state_ = ParseState::Path;
      back();
    }
    return true;
  }

  // The bytes from `start` up to the pointer, where the authority and the
  // host are read from: they are contiguous in the input, so no copy is made.
  std::string_view since(std::ptrdiff_t start) const {
    return input_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(pointer_ - start));
  }

  bool authority(int c) {
    if (part_start_ < 0) part_start_ = pointer_;
    if (c == '@') {
      std::string& first = password_token_seen_ ? url_.password : url_.username;
      // An earlier "@" turns out to be part of the credentials once another follows. In "a@b@h"
      // the username becomes "a%40b" and the host is "h".
      if (at_sign_seen_) first += "%40";
      at_sign_seen_ = true;
      for (char b : since(part_start_)) {
        // Only the first colon separates username from password; later ones are password bytes.
        if (b == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        percent_encode_into(password_token_seen_ ? url_.password : url_.username, std::string_view(&b, 1),
                            EncodeSet::Userinfo);
      }
      part_start_ = pointer_ + 1;
      return true;
    }
    if (c == kEof || ends_component(static_cast<char>(c))) {
      if (at_sign_seen_ && pointer_ == part_start_) return false;
      // The host is read from the start of what follows the last "@".
      pointer_ = part_start_ - 1;
      state_ = ParseState::Host;
      return true;
    }
    take_run(kAuthorityStops[special_]);
    return true;
  }

  bool host(int c) {
    if (c == ':' && !inside_brackets_) {
      if (pointer_ == part_start_) return false;
      url_.host = parse_host(since(part_start_), special());
      if (!url_.host) return false;
      state_ = ParseState::Port;
      return true;
    }
    if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
      // Taken before back(), because since() ends at the pointer.
      std::string_view text = since(part_start_);
      back();
      if (special() && text.empty()) return false;
      url_.host = parse_host(text, special());
      if (!url_.host) return false;
      state_ = ParseState::PathStart;
      return true;
    }
    if (c == '[' || c == ']' || c == ':') {
      inside_brackets_ = c == '[' || (c == ':' && inside_brackets_);
    } else {
      take_run(kHostStops[special_]);
    }
    return true;
  }

  bool port(int c) {
    if (is_digit(c)) {
      buffer_ += static_cast<char>(c);
      return true;
    }
    if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
      // A colon with no digits after it is accepted and sets no port.
      if (!buffer_.empty()) {
        std::uint32_t value = 0;
        for (char d : buffer_) {
          value = value * 10 + static_cast<std::uint32_t>(d - '0');
          // Checked after each digit, so `value` stays at or below 655359 however many digits
          // follow, and cannot wrap round. Leading zeros do no harm: "0080" is 80.
          if (value > 65535) return false;
        }
        if (default_port(url_.scheme) == value) {
          url_.port.reset();
        } else {
          url_.port = static_cast<std::uint16_t>(value);
        }
        buffer_.clear();
      }
      state_ = ParseState::PathStart;
      back();
      return true;
    }
    return false;
  }

  bool file(int c) {
    set_scheme("file");
    // An empty host, not an absent one; a file base or a host in the text may replace it.
    url_.host = "";
    if (c == '/' || c == '\\') {
      state_ = ParseState::FileSlash;
      return true;
    }
    if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      continue_after_base(c, [this] {
        if (starts_with_windows_drive_letter(from_pointer())) {
          url_.path.clear();
        } else {
          shorten_path(url_);
        }
      });
      return true;
    }
    state_ = ParseState::Path;
    back();
    return true;
  }

  bool file_slash(int c) {
    if (c == '/' || c == '\\') {
      state_ = ParseState::FileHost;
      return true;
    }
    if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
          is_normalized_windows_drive_letter(base_->path[0])) {
        url_.path.push_back(base_->path[0]);
      }
    }
    state_ = ParseState::Path;
    back();
    return true;
  }

  bool file_host(int c) {
    if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
      back();
      if (is_windows_drive_letter(buffer_)) {
        // The drive letter stays in the buffer and becomes the first segment.
        state_ = ParseState::Path;
      } else if (buffer_.empty()) {
        url_.host = "";
        state_ = ParseState::PathStart;
      } else {
        // File hosts follow the special rules for domains and IPv4, and "localhost" becomes the
        // empty host.
        auto parsed = parse_host(buffer_, true);
        if (!parsed) return false;
        url_.host = *parsed == "localhost" ? std::string() : std::move(*parsed);
        buffer_.clear();
        state_ = ParseState::PathStart;
      }
      return true;
    }
    buffer_ += static_cast<char>(c);
    return true;
  }

  bool path_start(int c) {
    if (special()) {
      state_ = ParseState::Path;
      if (c != '/' && c != '\\') back();
    } else if (!override_ && c == '?') {
      start_query();
    } else if (!override_ && c == '#') {
      start_fragment();
    } else if (c != kEof) {
      state_ = ParseState::Path;
      if (c != '/') back();
    } else if (override_ && !url_.host) {
      url_.path.emplace_back();
    }
    return true;
  }

  bool path(int c) {
    bool slash = is_slash(c);
    if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
      if (is_double_dot(buffer_)) {
        shorten_path(url_);
        // Without a slash after them, the dots end the path, and an empty segment keeps its final
        // slash: "/a/b/.." becomes "/a/", while "/a/b/../c" becomes "/a/c".
        if (!slash) url_.path.emplace_back();
      } else if (is_single_dot(buffer_)) {
        if (!slash) url_.path.emplace_back();
      } else {
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
        if (url_.path.capacity() == 0) url_.path.reserve(kUsualSegments);
        url_.path.push_back(std::move(buffer_));
      }
      // Needed in every case: dot segments are still in the buffer, and a moved-from string has no
      // specified content.
      buffer_.clear();
      if (c == '?') {
        start_query();
      } else if (c == '#') {
        start_fragment();
      }
      return true;
    }
    // With an override, "?" and "#" are not stop bytes and go to the encoder as part of the
    // segment.
    percent_encode_into(buffer_, take_run(kSegmentStops[special_][override_.has_value()]), EncodeSet::Path);
    return true;
  }

  bool opaque_path(int c) {
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != kEof) {
      percent_encode_into(*url_.opaque_path, take_run([](char b) { return b == '?' || b == '#'; }),
                          EncodeSet::C0Control);
    }
    return true;
  }

  // Encoding goes byte by byte, so the run is encoded as it is read.
  bool query(int c) {
    if ((!override_ && c == '#') || c == kEof) {
      if (c == '#') start_fragment();
      return true;
    }
    // `url_.query` must hold a value by now. start_query sees to that; a caller that begins in the
    // Query state has to do it itself.
    percent_encode_into(*url_.query, take_run([this](char b) { return b == '#' && !override_; }),
                        special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
    return true;
  }

  std::string_view input_;
  const Url::Record* base_;
  // Written as parsing goes on, so after a failure it can hold the parts read up to then.
  Url::Record& url_;
  std::optional<ParseState> override_;
  ParseState state_;
  bool special_;
  // Signed, because stepping back from the first byte, or restarting, makes it -1 until run()
  // increments it.
  std::ptrdiff_t pointer_ = 0;
  // Shared by the scheme, port, file host and path states. Each empties it before the next use,
  // except that file_host leaves a drive letter in it for path().
  std::string buffer_;
  // Where the authority's current part (after its last "@"), and then the
  // host, began; before the authority, -1.
  std::ptrdiff_t part_start_ = -1;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace

bool run_parser(std::string_view input, const Url::Record* base, Url::Record& url,
                std::optional<ParseState> state_override) {
  // Declared outside the parser because `input_` may be a view into it, so it has to live until
  // run() returns.
  std::string storage;
  return Parser(clean_input(input, !state_override, storage), base, url, state_override).run();
}

}  // namespace orvik::url
