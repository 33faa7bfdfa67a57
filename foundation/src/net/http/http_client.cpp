/*
 * Implements the client's calls on top of the curl exchange functions. A client is built once
 * libcurl has initialised, then open and first_read refuse bad headers before handing the request
 * and limits on. A whole send is open followed by read_body, which pulls pieces until the end, a
 * failure or the size cap. Errors pass up unchanged as TransportError values.
 */
#include "net/http/http_client.h"

#include <algorithm>

#include "core/ascii_case.h"
#include "core/error_text.h"
#include "net/http/curl_exchange.h"
#include "net/http/header_check.h"

namespace orvik::http {

std::optional<std::string> ResponseHead::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equals_ignoring_ascii_case(h.name, name)) return h.value;
  return std::nullopt;
}

Result<Client> Client::build(std::uint64_t seconds) {
  if (auto problem = curl_init_problem()) return error_text(ErrorCode::Runtime, *problem);
  // The unsigned count is capped at the largest value the signed seconds type holds, since a
  // bigger one could turn negative in the cast.
  return Client(std::chrono::seconds(static_cast<std::chrono::seconds::rep>(
      std::min<std::uint64_t>(seconds, static_cast<std::uint64_t>(std::chrono::seconds::max().count())))));
}

std::variant<std::unique_ptr<Exchange>, TransportError> Client::open(const Request& request) const {
  if (auto problem = header_problem(request.headers))
    return TransportError{FailureStage::BeforeStatus, *problem, false};
  return open_curl_exchange(request, limit_, connect_limit_, low_speed_);
}

namespace {

// The announced length of the body, when the reply gives a plain one.
std::optional<std::size_t> content_length(const ResponseHead& head) {
  auto text = head.header("Content-Length");
  // At most 18 digits keeps the result below 10^18, so the multiplication cannot overflow a 64-bit
  // size_t.
  if (!text || text->empty() || text->size() > 18) return std::nullopt;
  std::size_t length = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return length;
}

}  // namespace

std::variant<std::string, TransportError> read_body(Exchange& exchange, std::size_t max_body,
                                                    const PieceObserver& observe) {
  std::string body;
  // The announced length only sizes the reservation; a missing or wrong one does not change how
  // much is read.
  if (auto announced = content_length(exchange.head())) body.reserve(std::min(*announced, max_body));
  for (;;) {
    auto piece = exchange.read();
    if (auto* failed = std::get_if<TransportError>(&piece)) return std::move(*failed);
    if (std::holds_alternative<Exchange::End>(piece)) return body;
    auto& bytes = std::get<Exchange::Chunk>(piece).bytes;
    // Tested before the piece is added: with a cap of 10 and 8 bytes held, 2 more pass and 3 more
    // fail.
    if (body.size() + bytes.size() > max_body) {
      // Stop the transfer: nothing past the cap is wanted.
      exchange.abort();
      return TransportError{FailureStage::WhileBody, "response body larger than " + std::to_string(max_body) + " bytes",
                            false, true};
    }
    if (observe) observe(bytes);
    // A first piece that fills the reserved room is moved in without copying; a smaller one is
    // appended so the reservation survives. The observer has to run before this, because the move
    // empties the piece.
    if (body.empty() && bytes.size() >= body.capacity()) {
      body = std::move(bytes);
    } else {
      body += bytes;
    }
  }
}

std::variant<std::string, TransportError> Client::first_read(const Request& request, std::size_t cap,
                                                             std::chrono::milliseconds within) const {
  if (auto problem = header_problem(request.headers))
    return TransportError{FailureStage::BeforeStatus, *problem, false};
  return curl_first_read(request, limit_, connect_limit_, FirstRead{cap, within});
}

std::variant<Response, TransportError> Client::send(const Request& request, std::size_t max_body) const {
  auto opened = open(request);
  if (auto* failed = std::get_if<TransportError>(&opened)) return std::move(*failed);
  auto& exchange = std::get<std::unique_ptr<Exchange>>(opened);
  auto body = read_body(*exchange, max_body);
  if (auto* failed = std::get_if<TransportError>(&body)) return std::move(*failed);
  // The head is copied because the exchange that owns it is destroyed on return.
  return Response{exchange->head(), std::get<std::string>(std::move(body))};
}

}  // namespace orvik::http
