/*
 * Carries one client socket through its requests: read the head, check the limits, read the body,
 * route it, then answer, stream or hand over to a websocket. phase_ says which of these is under
 * way, and late or repeated calls are dropped by checking it. A plain answer may lead back to
 * read_head for the next request, while streams, refusals and upgrades end the connection. Each
 * pending operation holds a shared_ptr to the connection, so its buffers outlive the operation,
 * and finish is where the paths meet.
 */
#include "http/detail/connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

namespace orvik::http::detail {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

// A stream whose client stops reading is dropped once this much waits unsent.
constexpr std::size_t kStreamBacklogLimit = 8u << 20;

bool is_http_error(const beast::error_code& error) {
  // The code bad_target serves only to fetch the category; the test accepts any error of Beast's
  // HTTP parser, not network errors or time-outs.
  return error.category() == bhttp::make_error_code(bhttp::error::bad_target).category();
}

std::string chunk_of(const std::string& bytes) {
  char size[20];
  // The size is in hexadecimal: "hello" becomes "5\r\nhello\r\n" and 26 bytes start with "1a".
  int n = std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  std::string chunk(size, static_cast<std::size_t>(n));
  chunk += bytes;
  chunk += "\r\n";
  return chunk;
}

template <typename Message>
void apply_headers(Message& message, const Reply& reply, const HeaderList& grant) {
  // insert keeps repeated names, such as several Set-Cookie lines, while set replaces, so the
  // grant wins over a header of the same name from the reply.
  for (const auto& [name, value] : reply.headers()) message.insert(name, value);
  for (const auto& [name, value] : grant) message.set(name, value);
}

}  // namespace

Connection::Connection(net::ip::tcp::socket socket, ServerCore& core) : core_(core), stream_(std::move(socket)) {}

void Connection::start() {
  // Needs a shared_ptr to own the connection already, so this cannot be done from the constructor.
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_head(); });
}

void Connection::shut() {
  stopping_ = true;
  switch (phase_) {
    case Phase::reading: {
      beast::error_code ignored;
      stream_.socket().close(ignored);  // the pending read ends, finishing the connection
      break;
    }
    case Phase::streaming:
      end_stream(StreamEnd::stopped);
      break;
    default:
      break;  // an answer under way is sent, then the connection closes
  }
}

void Connection::read_head() {
  phase_ = Phase::reading;
  if (stopping_) return finish();
  // A parser takes a single message, so each request gets a new one. buffer_ is kept, as it may
  // already hold the start of the next request.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(core_.options.header_limit));
  parser_->body_limit(boost::none);  // the route's limit is set once the head is read
  // One time-out covers head and body together: it is not renewed between them and is lifted once
  // the body is in.
  stream_.expires_after(core_.options.request_timeout);
  bhttp::async_read_header(stream_, buffer_, *parser_,
                           [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_head(error); });
}

void Connection::on_head(beast::error_code error) {
  // header_limit is itself an HTTP error, so it must be tested before the general case or it would
  // be answered with 400. A clean end of stream, a time-out or a socket error gets no reply.
  if (error == bhttp::error::header_limit) return refuse(431, "request head too large");
  if (error && error != bhttp::error::end_of_stream && is_http_error(error)) return refuse(400, "malformed request", error.message());
  if (error) return finish();
  std::string_view target(parser_->get().target().data(), parser_->get().target().size());
  body_limit_ = body_limit_for(target.substr(0, target.find('?')));
  auto length = parser_->content_length();
  // A declared length is refused before any more of the body is read. A chunked body declares none
  // and is caught by the parser's limit, in on_body.
  if (length && *length > body_limit_) return refuse(413, "request body too large", {{"limit", body_limit_}});
  parser_->body_limit(body_limit_);
  // A request without a body is complete once its head is parsed, so there is nothing more to wait
  // for.
  if (parser_->is_done()) return on_body({});
  bhttp::async_read(stream_, buffer_, *parser_,
                    [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_body(error); });
}

void Connection::on_body(beast::error_code error) {
  if (error == bhttp::error::body_limit) {
    return refuse(413, "request body too large", {{"limit", body_limit_}});
  }
  if (error && is_http_error(error) && error != bhttp::error::end_of_stream) return refuse(400, "malformed request", error.message());
  if (error) return finish();
  // The handler may take as long as it needs; the next write sets its own time-out.
  stream_.expires_never();
  request_ = Request(parser_->release());
  parser_.reset();
  handle();
}

std::size_t Connection::body_limit_for(std::string_view path) const {
  // The matched route's limit; a request no route takes (404, 405) is held
  // to the server's.
  auto match = core_.router.match(parser_->get().method(), path);
  if (match.route != nullptr && match.route->options.body_limit) return *match.route->options.body_limit;
  return core_.options.body_limit;
}

void Connection::handle() {
  phase_ = Phase::handling;
  // Matched again because the earlier match served only the body limit, before the request left
  // the parser.
  auto match = core_.router.match(request_.method(), request_.path());
  // Preflights are settled before the route check, since an OPTIONS request with no route of its
  // own would otherwise end in 404 or 405.
  if (core_.options.cors && CorsPolicy::is_preflight(request_)) {
    if (match.allowed.empty()) return answer(Reply::error(404, "not found", std::string(request_.path())));
    return answer(core_.options.cors->preflight(request_, match.allowed));
  }
  if (match.route == nullptr) {
    // No allowed method means that the path is unknown; otherwise the path exists under other
    // methods and they are listed, as in "GET, POST".
    if (match.allowed.empty()) return answer(Reply::error(404, "not found", std::string(request_.path())));
    std::string allow;
    for (Method method : match.allowed) allow += (allow.empty() ? "" : ", ") + std::string(bhttp::to_string(method));
    return answer(Reply::error(405, "method not allowed", allow).header("Allow", allow));
  }
  request_.params_ = std::move(match.params);
  // The state gets only a weak pointer, so an exchange kept by a handler does not keep the
  // connection alive.
  auto state = std::make_shared<ExchangeState>(core_.link, weak_from_this(), beast::websocket::is_upgrade(request_.message()));
  try {
    match.route->handler(request_, Exchange(state));
  } catch (const std::exception& failure) {
    // exchange(true) returns the old value, so the 500 goes out only if nothing had claimed the
    // answer before the handler threw.
    if (!state->answered.exchange(true)) answer(Reply::error(500, "internal error", failure.what()));
  } catch (...) {
    if (!state->answered.exchange(true)) answer(Reply::error(500, "internal error"));
  }
}

void Connection::refuse(int status, std::string_view message, nlohmann::ordered_json detail) {
  // The rest of the request is unread, so the connection cannot go on. The
  // grant follows the head just read, when there is one, never an earlier
  // request's.
  RequestMessage head;
  if (parser_ && parser_->is_header_done()) head.base() = parser_->get().base();
  request_ = Request(std::move(head));
  phase_ = Phase::handling;
  stream_.expires_never();
  // keep_alive is false: unread bytes of this request would otherwise be parsed as the next one.
  write_reply(Reply::error(status, message, std::move(detail)), false);
}

void Connection::answer(Reply reply) {
  // Drops an answer that comes after another answer, a stream or an upgrade has taken over.
  if (phase_ != Phase::handling) return;
  write_reply(std::move(reply), request_.message().keep_alive() && !stopping_);
}

void Connection::write_reply(Reply reply, bool keep_alive) {
  phase_ = Phase::writing;
  // Held in a member because async_write uses the message until it completes; on_written releases
  // it. 11 stands for HTTP/1.1.
  response_ = std::make_unique<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(reply.status()), 11);
  // A preflight's answer carries its own grant, or none when refused.
  bool grants = core_.options.cors && !CorsPolicy::is_preflight(request_);
  HeaderList grant = grants ? core_.options.cors->grant_headers(request_) : HeaderList{};
  apply_headers(*response_, reply, grant);
  response_->body() = reply.body();
  response_->keep_alive(keep_alive);
  // Derives Content-Length from the body, so it has to follow the body assignment.
  response_->prepare_payload();
  stream_.expires_after(core_.options.write_timeout);
  bhttp::async_write(stream_, *response_, [self = shared_from_this(), keep_alive](beast::error_code error, std::size_t) {
    self->on_written(error, keep_alive);
  });
}

void Connection::on_written(beast::error_code error, bool keep_alive) {
  response_.reset();
  // stopping_ is read again because shut may have come during the write, where it only sets the
  // flag.
  if (!error && keep_alive && !stopping_) {
    request_ = Request();
    return read_head();
  }
  if (!error) {
    beast::error_code ignored;
    // Ends the sending side after a full reply, so the client sees an orderly end before finish
    // closes the socket.
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
  }
  finish();
}

void Connection::begin_stream(Reply head, std::shared_ptr<StreamState> state) {
  stream_state_ = std::move(state);
  // The state is stored and told even when the phase is wrong, so the stream's user learns that it
  // ended.
  if (phase_ != Phase::handling) return stream_state_->end(StreamEnd::stopped);
  phase_ = Phase::streaming;
  stream_head_ = std::make_unique<bhttp::response<bhttp::empty_body>>(static_cast<bhttp::status>(head.status()), 11);
  HeaderList grant = core_.options.cors ? core_.options.cors->grant_headers(request_) : HeaderList{};
  apply_headers(*stream_head_, head, grant);
  stream_head_->keep_alive(false);
  stream_head_->chunked(true);
  head_serializer_ = std::make_unique<bhttp::response_serializer<bhttp::empty_body>>(*stream_head_);
  // Set before the head goes out, so that pump holds back chunks written meanwhile; the completion
  // handler clears it and pumps them.
  writing_ = true;
  stream_.expires_after(core_.options.write_timeout);
  bhttp::async_write_header(stream_, *head_serializer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    self->writing_ = false;
    if (error) return self->end_stream(StreamEnd::client_gone);
    self->watch_client();
    self->pump();
  });
  // A shut during the handling phase leaves the new stream to be ended here.
  if (stopping_) end_stream(StreamEnd::stopped);
}

void Connection::watch_client() {
  // Reading while the reply streams is how a hang-up is noticed between
  // writes; whatever the client sends is dropped.
  stream_.socket().async_read_some(net::buffer(watch_buffer_), [self = shared_from_this()](beast::error_code error, std::size_t) {
    if (self->phase_ != Phase::streaming) return;
    if (error) return self->end_stream(self->stopping_ ? StreamEnd::stopped : StreamEnd::client_gone);
    self->watch_client();
  });
}

void Connection::stream_write(std::string bytes) {
  // An empty write is skipped because its chunk would be "0\r\n\r\n", which ends the body.
  if (phase_ != Phase::streaming || closing_ || bytes.empty()) return;
  queued_bytes_ += bytes.size();
  queue_.push_back(chunk_of(bytes));
  // Counts payload still queued, including this write but not what is already in out_. Exactly
  // 8,388,608 bytes pass; one more ends the stream.
  if (queued_bytes_ > kStreamBacklogLimit) return end_stream(StreamEnd::client_gone);
  pump();
}

void Connection::stream_close() {
  if (phase_ != Phase::streaming) return;
  // Chunks already queued still go out; pump sends the last chunk after them.
  closing_ = true;
  pump();
}

// Keeps a single write in flight; each completion calls it again. Writing "hi" and then closing
// sends "2\r\nhi\r\n", then "0\r\n\r\n", and the third pass finds last_sent_ set and ends the
// stream as closed.
void Connection::pump() {
  if (phase_ != Phase::streaming || writing_) return;
  if (queue_.empty()) {
    if (!closing_) return;
    if (last_sent_) return end_stream(StreamEnd::closed);
    last_sent_ = true;
    out_ = "0\r\n\r\n";
  } else {
    out_.clear();
    // All waiting chunks are joined into one write. out_ must not change until that write
    // completes, which writing_ ensures.
    for (auto& chunk : queue_) out_ += chunk;
    queue_.clear();
    queued_bytes_ = 0;
  }
  writing_ = true;
  stream_.expires_after(core_.options.write_timeout);
  net::async_write(stream_, net::buffer(out_), [self = shared_from_this()](beast::error_code error, std::size_t) {
    self->writing_ = false;
    if (error) return self->end_stream(self->stopping_ ? StreamEnd::stopped : StreamEnd::client_gone);
    self->pump();
  });
}

void Connection::end_stream(StreamEnd why) {
  if (phase_ != Phase::streaming) return;
  // Set before anything else, so handlers of the cancelled operations and calls made from end find
  // the stream over and return; the state is told once.
  phase_ = Phase::done;
  queue_.clear();
  beast::error_code ignored;
  // Only a stream that sent its last chunk gets an orderly end of sending; the others are just
  // closed.
  if (why == StreamEnd::closed) stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
  stream_.socket().close(ignored);
  stream_state_->end(why);
  finish();
}

void Connection::begin_upgrade(std::function<void(std::shared_ptr<WebSocket>)> take) {
  if (phase_ != Phase::handling) return;
  if (!beast::websocket::is_upgrade(request_.message())) {
    return answer(Reply::error(400, "websocket upgrade expected"));
  }
  phase_ = Phase::done;
  // stream_ is moved away below, so finish must leave its socket alone.
  handed_over_ = true;
  // The websocket layer keeps its own time-outs, set below, and a timer left on the TCP stream
  // would interfere with them.
  stream_.expires_never();
  auto websocket = std::make_shared<WebSocket>(std::move(stream_));
  websocket->set_option(beast::websocket::stream_base::timeout::suggested(beast::role_type::server));
  core_.adopt(websocket);
  // `self` keeps the request alive until the handshake is done.
  websocket->async_accept(request_.message(), [self = shared_from_this(), websocket, take = std::move(take)](beast::error_code error) {
    if (!error && !self->core_.stopping()) take(websocket);
  });
  // The connection leaves the core at once, while the handshake may still be running; a failed
  // handshake or a stopping server means take is not called.
  finish();
}

void Connection::finish() {
  phase_ = Phase::done;
  if (!handed_over_ && stream_.socket().is_open()) {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }
  // Comes last, once the socket is closed or handed over.
  core_.forget(this);
}

}  // namespace orvik::http::detail
