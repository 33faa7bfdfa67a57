/*
 * Turns the command line into a ServiceOptions, or into one sentence saying why it cannot be used.
 * The arguments are read as pairs of flag and value, and each value that has its own rule is
 * checked as it is read, so the first bad one ends the parse. The key is settled only after the
 * loop, because it may come from a flag or from a file; both ways meet in the same check. A
 * default state folder is looked up last, once everything else has passed.
 */
#include "service/options.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "core/descriptor_io.h"
#include "core/env.h"
#include "core/private_files.h"
#include "core/utf8.h"

namespace orvik::interview {

namespace {

// The whole text has to be the number: "80" gives 80, while "80x", " 80", "+80", an empty text and
// a value too big for long give nothing. Callers then only check the range.
std::optional<long> number(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A key fits in a header as it is: 8 to 512 visible ASCII characters.
bool usable_key(std::string_view key) {
  if (key.size() < 8 || key.size() > 512) return false;
  // Bytes from 0x80 up are refused whether char is signed (they are negative, so below the blank)
  // or unsigned (they are above '~').
  for (char c : key)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// An address to listen on as written, IPv4 or IPv6; no name, no short forms
// ("127.1"), which would only fail later, at the bind.
bool ip_address(const std::string& host) {
  // Sixteen bytes hold the larger of the two, an IPv6 address; only the return value matters here.
  unsigned char address[16];
  return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The first line of the key file, or why it cannot be used. Opened without
// waiting (a FIFO at the name answers at once) and read from the file that
// was checked.
Result<std::string> key_from_file(const std::string& path) {
  std::optional<int> fd = open_regular_file(path);
  if (!fd) {
    // Saved first, since the stat below may overwrite errno. That stat only picks the clearer
    // message.
    const int why = errno;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return fail("the key file " + path + " is not a regular file");
    return fail("cannot read the key file " + path + ": " + std::strerror(why));
  }
  struct stat st {};
  // A file whose mode cannot be read counts as shared. Mode 0640 leaves 0040 after the mask and is
  // refused; 0600 leaves 0. The content is not read in either refused case.
  const bool shared = ::fstat(*fd, &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
  // A key is at most 512 characters; more than this is no key file.
  std::optional<std::string> text = shared ? std::nullopt : read_to_end(*fd, 4096);
  ::close(*fd);
  if (shared) return fail("the key file " + path + " is open to other users; make it yours alone: chmod 600 " + path);
  if (!text) return fail("cannot read the key file " + path);
  // Without a newline, find gives npos and substr takes the whole text. An empty first line comes
  // back as an empty key, which parse_options refuses by its length.
  return std::string(trim_blanks(text->substr(0, text->find('\n'))));
}

}  // namespace

std::variant<ServiceOptions, std::string> parse_options(int argc, char** argv) {
  ServiceOptions options;
  std::optional<std::string> key;
  std::optional<std::string> key_file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    constexpr std::string_view kFlags[] = {"--host",          "--port",         "--key",
                                           "--key-file",      "--max-sessions", "--session-idle-minutes",
                                           "--board-step-ms", "--state-dir"};
    // Checked before the value is looked for, so an unknown flag at the end is reported as unknown
    // and not as lacking a value.
    if (std::find(std::begin(kFlags), std::end(kFlags), flag) == std::end(kFlags))
      return "unknown option " + std::string(flag);
    if (i + 1 >= argc) return "missing value after " + std::string(flag);
    // Not const, because --key overwrites it in place. A flag given twice keeps its last value.
    char* value = argv[++i];
    if (flag == "--host") {
      options.host = value;
      if (!ip_address(options.host)) return std::string("--host needs an IP address, such as 127.0.0.1 or ::1");
    } else if (flag == "--port") {
      auto port = number(value);
      if (!port || *port < 0 || *port > 65535) return std::string("--port needs a number from 0 to 65535");
      options.port = static_cast<std::uint16_t>(*port);
    } else if (flag == "--key") {
      key = value;
      // Only after the copy above; the length stays the same, so the terminator is untouched.
      std::memset(value, 'x', std::strlen(value));
    } else if (flag == "--key-file") {
      key_file = value;
    } else if (flag == "--max-sessions") {
      auto n = number(value);
      if (!n || *n < 1 || *n > 4096) return std::string("--max-sessions needs a number from 1 to 4096");
      options.max_sessions = static_cast<std::size_t>(*n);
    } else if (flag == "--session-idle-minutes") {
      auto minutes = number(value);
      if (!minutes || *minutes < 1 || *minutes > 10080)
        return std::string("--session-idle-minutes needs a number from 1 to 10080");
      options.session_idle = std::chrono::minutes(*minutes);
    } else if (flag == "--state-dir") {
      if (*value == '\0') return std::string("--state-dir needs a folder");
      options.state_dir = value;
    } else if (flag == "--board-step-ms") {
      auto ms = number(value);
      if (!ms || *ms < 0 || *ms > 3'600'000) return std::string("--board-step-ms needs a number from 0 to 3600000");
      options.board_step = std::chrono::milliseconds(*ms);
    }
  }
  // Refused before the file is opened.
  if (key && key_file) return std::string("--key and --key-file exclude each other");
  if (key_file) {
    Result<std::string> read = key_from_file(*key_file);
    if (!read) return read.error();
    key = std::move(read).value();
  }
  // Tells a key not given from an empty one: --key "" gets past this line and fails the length
  // check below.
  if (!key) return std::string("a key is required (--key or --key-file)");
  if (!usable_key(*key)) return std::string("the key must be 8 to 512 visible ASCII characters");
  options.key = std::move(*key);
  if (options.state_dir.empty()) {
    auto state_home = xdg_base("XDG_STATE_HOME", ".local/state");
    if (!state_home) return std::string("no folder to keep interviews in: HOME is not set; give --state-dir");
    options.state_dir = *state_home / "orvik" / "interview-sessions";
  }
  return options;
}

}  // namespace orvik::interview
