// libFuzzer target: the HTTP kit's request reader, which both programs serve
// through, over a real loopback connection. Input: the bytes a client sends
// on one connection before it ends its sending. The server's routes read
// their JSON bodies as the programs do (core's reader, keys in the text's
// order) and write them back. Checked: every connection ends (the server
// stops reading at the end of the input, whatever was cut short), nothing
// answers 500, and no reply follows one that said the connection closes. And,
// restated here from the HTTP/1.1 rules for the first request: one whose body
// a strict server cannot be sure of (a Transfer-Encoding other than a lone
// chunked, or beside a Content-Length, or in HTTP/1.0), or whose Host is
// missing (HTTP/1.1) or repeated, is refused alone: nothing of its body is
// served as a request of its own.
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/json_read.h"
#include "http/server.h"
#include "support/raw_client.h"

namespace {

using namespace std::chrono_literals;
namespace http = orvik::http;

[[noreturn]] void fault(const char* what, std::string_view detail = "") {
  std::fprintf(stderr, "request fuzz: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

http::Router routes() {
  http::Router router;
  router.route(http::Method::get, "/healthz", [](const http::Request&) {
    return http::Reply::json(200, {{"status", "ok"}});
  });
  router.route(http::Method::post, "/json", [](const http::Request& request) {
    auto body = orvik::read_ordered_json(request.body());
    if (!body) return http::Reply::error(400, "invalid JSON body");
    return http::Reply::json(200, *body);
  });
  router.route(
      http::Method::post, "/echo",
      [](const http::Request& request) { return http::Reply::bytes(200, "text/plain", request.body()); },
      http::RouteOptions{.body_limit = 4096});
  return router;
}

http::Server& server() {
  static http::Server instance(routes(), http::ServerOptions{.header_limit = 4096, .request_timeout = 10000ms});
  return instance;
}

std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Whether the first request's head, when it is whole, is one a strict
// server refuses for its framing or its Host.
bool first_must_be_refused(std::string_view input) {
  const std::size_t end = input.find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  const std::string_view head = input.substr(0, end + 2);
  const std::size_t line_end = head.find("\r\n");
  const bool http11 = head.substr(0, line_end).ends_with(" HTTP/1.1");
  std::size_t hosts = 0, lengths = 0, encodings = 0;
  std::vector<std::string_view> codings;
  for (std::size_t at = line_end + 2; at < head.size();) {
    const std::size_t next = head.find("\r\n", at);
    const std::string_view line = head.substr(at, next - at);
    at = next + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    hosts += same_name(name, "Host");
    lengths += same_name(name, "Content-Length");
    if (!same_name(name, "Transfer-Encoding")) continue;
    ++encodings;
    for (std::size_t from = 0; from <= value.size();) {
      std::size_t comma = value.find(',', from);
      if (comma == std::string_view::npos) comma = value.size();
      if (auto coding = trim_blanks(value.substr(from, comma - from)); !coding.empty()) codings.push_back(coding);
      from = comma + 1;
    }
  }
  if (hosts > 1 || (hosts == 0 && http11)) return true;
  if (encodings == 0) return false;
  return !http11 || lengths > 0 || codings.size() != 1 || !same_name(codings[0], "chunked");
}

// The replies one after another, each a head and its Content-Length body;
// `alone`: the first must be a refusal that closes, and the only one.
void check_replies(std::string_view bytes, bool alone) {
  if (alone && !bytes.empty() && !bytes.starts_with("HTTP/1.1 4"))
    fault("an unsure request served:", bytes.substr(0, 200));
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n\r\n", at);
    if (end == std::string_view::npos) return;  // cut by a reset: nothing more to judge
    const std::string_view head = bytes.substr(at, end + 4 - at);
    if (!head.starts_with("HTTP/1.1 ")) fault("a reply without its status line:", head);
    if (head.starts_with("HTTP/1.1 500")) fault("an internal error:", head);
    std::size_t length = 0;
    const std::size_t field = head.find("\r\nContent-Length: ");
    if (field != std::string_view::npos) length = std::strtoull(head.data() + field + 18, nullptr, 10);
    at = end + 4 + length;
    const bool closes = head.find("\r\nConnection: close\r\n") != std::string_view::npos;
    if (alone && !closes) fault("an unsure request answered with the connection kept:", head);
    if (closes && at < bytes.size()) fault("a reply after one that closes the connection:", bytes.substr(at, 200));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGPIPE, SIG_IGN);
  server();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvik::test::RawClient client(server().port());
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Sent beside the reading, so that neither side waits on a full buffer.
  std::thread sender([&] {
    try {
      client.send(input);
    } catch (const std::runtime_error&) {
      // the server closed first
    }
    client.end_sending();
  });
  std::string replies;
  try {
    replies = client.read_to_close(20s);
  } catch (const std::runtime_error& failure) {
    sender.join();
    fault("the connection did not end:", failure.what());
  }
  sender.join();
  check_replies(replies, first_must_be_refused(input));
  return 0;
}
