/*
 * Drives a connection as a state machine whose phase_ decides what may happen next. A request goes
 * from read_head through parse, on_head and on_body to handle, which calls the route's handler;
 * the handler's result comes back through answer, begin_stream or begin_upgrade. A plain answer
 * may lead back to read_head, while a stream or an upgrade ends the HTTP exchange for good.
 * Pending operations hold a shared pointer to the connection, so it outlives its removal from the
 * core, and finish is where that removal happens.
 */
#include "http/detail/connection.h"

#include <stdexcept>

#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "http/detail/head_rules.h"

namespace orvik::http::detail {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

// A stream whose client stops reading is dropped once this much waits unsent.
constexpr std::size_t kStreamBacklogLimit = 8u << 20;
// Bytes asked of the socket at once while a request is read.
constexpr std::size_t kReadSize = 64 * 1024;

// Beast's HTTP errors share one category, so comparing with one of them tells parser errors from
// socket errors and timeouts.
bool is_http_error(const beast::error_code& error) {
  return error.category() == bhttp::make_error_code(bhttp::error::bad_target).category();
}

// Frames one chunk as its length in hex, the bytes and a line end: 26 bytes start with "1a\r\n".
// An empty string would come out as "0\r\n\r\n", which ends the whole body, so stream_write drops
// empty input first.
std::string chunk_of(const std::string& bytes) {
  char size[20];
  int n = std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  std::string chunk(size, static_cast<std::size_t>(n));
  chunk += bytes;
  chunk += "\r\n";
  return chunk;
}

template <typename Message>
void apply_headers(Message& message, const Reply& reply, const HeaderList& grant) {
  // insert keeps repeated names, such as several Set-Cookie lines; set replaces earlier fields of
  // the same name, so the allowed origin is sent once.
  for (const auto& [name, value] : reply.headers()) message.insert(name, value);
  for (const auto& [name, value] : grant) message.set(name, value);
}

}  // namespace

Connection::Connection(net::ip::tcp::socket socket, ServerCore& core) : core_(core), stream_(std::move(socket)) {}

void Connection::start() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_head(); });
}

void Connection::shut() {
  // Set in every phase, because an answer or stream already under way reads it later to decide
  // whether to go on.
  stopping_ = true;
  switch (phase_) {
    case Phase::reading: {
      beast::error_code ignored;
      stream_.socket().close(ignored);  // the pending read ends, finishing the connection
      break;
    }
    case Phase::streaming: end_stream(StreamEnd::stopped); break;
    default: break;  // an answer under way is sent, then the connection closes
  }
}

void Connection::read_head() {
  phase_ = Phase::reading;
  // shut() may run before the first read is started. It then finds no pending read whose failure
  // would finish the connection, so that is done here.
  if (stopping_) return finish();
  // A parser reads a single message, so each request gets a new one. buffer_ is kept, as it may
  // already hold the start of the next request.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(core_.options.header_limit));
  parser_->body_limit(boost::none);  // the route's limit is set once the head is read
  // One deadline covers head and body together; it is not renewed by later reads, so a client
  // sending a byte at a time gains nothing.
  stream_.expires_after(core_.options.request_timeout);
  parse(Until::head);
}

void Connection::parse(Until until) {
  for (;;) {
    // Tested before reading, so a request already buffered whole, or one without a body, goes on
    // without waiting for the socket.
    if (until == Until::head ? parser_->is_header_done() : parser_->is_done()) {
      return until == Until::head ? on_head() : on_body();
    }
    if (buffer_.size() == 0) break;
    beast::error_code error;
    std::size_t used = 0;
    try {
      used = parser_->put(buffer_.data(), error);
    } catch (const std::length_error&) {
      // A field longer than a message can hold (a trailer, or a head under
      // a limit over 64 KiB): thrown, not reported, by Beast.
      error = bhttp::error::header_limit;
    }
    buffer_.consume(used);
    // need_more is no failure: the buffered bytes do not complete the next element, so they stay
    // in buffer_ and more are read behind them.
    if (error == bhttp::error::need_more || (!error && used == 0)) break;
    if (error) return on_broken(error);
  }
  // What waits unparsed (a chunk's size line, the trailer) is held to the
  // head's limit; the head itself meets its own limit first.
  if (buffer_.size() >= core_.options.header_limit) return on_broken(bhttp::error::buffer_overflow);
  stream_.async_read_some(buffer_.prepare(kReadSize),
                          [self = shared_from_this(), until](beast::error_code error, std::size_t n) {
                            self->buffer_.commit(n);
                            self->on_read(until, error);
                          });
}

void Connection::on_read(Until until, beast::error_code error) {
  if (error == net::error::eof) {
    // An end before the first byte of a request is an ordinary close and gets no answer; after
    // that it is a truncated request.
    if (!parser_->got_some()) return on_broken(bhttp::error::end_of_stream);
    error = {};
    parser_->put_eof(error);  // a request cut short: partial_message
  }
  if (error) return on_broken(error);
  parse(until);
}

void Connection::on_head() {
  if (auto fault = head_fault(parser_->get().base())) return refuse(400, "malformed request", std::string(*fault));
  std::string_view target(parser_->get().target().data(), parser_->get().target().size());
  body_limit_ = body_limit_for(target.substr(0, target.find('?')));
  auto length = parser_->content_length();
  // A declared length is refused before its body is read: with a limit of 1000, 1001 fails and
  // 1000 passes. A chunked body declares none, so the parser enforces the limit set below as
  // chunks arrive.
  if (length && *length > body_limit_) return refuse(413, "request body too large", {{"limit", body_limit_}});
  parser_->body_limit(body_limit_);
  parse(Until::whole);
}

void Connection::on_body() {
  // The request deadline ends here, so the time a handler takes is not counted against the client.
  stream_.expires_never();
  request_ = Request(parser_->release());
  parser_.reset();
  handle();
}

// The specific limits are tested first because they belong to the HTTP category too and would
// otherwise be answered with a plain 400.
void Connection::on_broken(beast::error_code error) {
  const bool head_done = parser_ && parser_->is_header_done();
  if (error == bhttp::error::header_limit) return refuse(431, "request head too large");
  if (error == bhttp::error::buffer_overflow) {
    return refuse(431, head_done ? "chunk line or trailer too large" : "request head too large");
  }
  if (error == bhttp::error::body_limit) return refuse(413, "request body too large", {{"limit", body_limit_}});
  // A client that hung up, went silent past the limit or closed between
  // requests hears nothing more.
  if (error != bhttp::error::end_of_stream && is_http_error(error))
    return refuse(400, "malformed request", error.message());
  finish();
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
  auto match = core_.router.match(request_.method(), request_.path());
  // Comes before the route is looked at, so a preflight does not reach a handler, even one routed
  // for OPTIONS.
  if (core_.options.cors && CorsPolicy::is_preflight(request_)) {
    if (match.allowed.empty()) return answer(Reply::error(404, "not found", std::string(request_.path())));
    return answer(core_.options.cors->preflight(request_, match.allowed));
  }
  if (match.route == nullptr) {
    if (match.allowed.empty()) return answer(Reply::error(404, "not found", std::string(request_.path())));
    std::string allow;
    for (Method method : match.allowed) allow += (allow.empty() ? "" : ", ") + std::string(bhttp::to_string(method));
    return answer(Reply::error(405, "method not allowed", allow).header("Allow", allow));
  }
  request_.params_ = std::move(match.params);
  // The state holds the connection weakly, so a handler may keep its Exchange for later without
  // keeping the connection alive. If the state is destroyed unanswered, its destructor posts a
  // 500.
  auto state =
      std::make_shared<ExchangeState>(core_.link, weak_from_this(), beast::websocket::is_upgrade(request_.message()));
  try {
    match.route->handler(request_, Exchange(state));
  } catch (const std::exception& failure) {
    // The exchange claims the single answer. If the handler had already answered before throwing,
    // the exception changes nothing; otherwise the claim also keeps the state's destructor from
    // posting a second 500.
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
  write_reply(Reply::error(status, message, std::move(detail)), false);
}

void Connection::answer(Reply reply) {
  // Drops an answer that comes in any other phase, so two writes cannot overlap on the socket.
  if (phase_ != Phase::handling) return;
  // once the server's stop has begun an answer says it closes, though this
  // connection may not have been told yet
  write_reply(std::move(reply), request_.message().keep_alive() && !stopping_ && !core_.stopping());
}

void Connection::write_reply(Reply reply, bool keep_alive) {
  phase_ = Phase::writing;
  // Held in a member because async_write refers to the message until it completes; on_written
  // releases it.
  response_ = std::make_unique<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(reply.status()), 11);
  // A preflight's answer carries its own grant, or none when refused.
  bool grants = core_.options.cors && !CorsPolicy::is_preflight(request_);
  HeaderList grant = grants ? core_.options.cors->grant_headers(request_) : HeaderList{};
  apply_headers(*response_, reply, grant);
  response_->body() = reply.body();
  response_->keep_alive(keep_alive);
  // Must follow the body assignment, since Content-Length is worked out from the body.
  response_->prepare_payload();
  stream_.expires_after(core_.options.write_timeout);
  bhttp::async_write(stream_, *response_,
                     [self = shared_from_this(), keep_alive](beast::error_code error, std::size_t) {
                       self->on_written(error, keep_alive);
                     });
}

void Connection::on_written(beast::error_code error, bool keep_alive) {
  response_.reset();
  if (!error && keep_alive && !stopping_) {
    // Lets the old request go before the next is read, so nothing of it carries over.
    request_ = Request();
    return read_head();
  }
  if (!error) {
    beast::error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
  }
  finish();
}

void Connection::begin_stream(Reply head, std::shared_ptr<StreamState> state) {
  stream_state_ = std::move(state);
  // The stream can no longer start, yet its owner still has to hear of an end, so the state is
  // ended at once.
  if (phase_ != Phase::handling) return stream_state_->end(StreamEnd::stopped);
  phase_ = Phase::streaming;
  stream_head_ = std::make_unique<bhttp::response<bhttp::empty_body>>(static_cast<bhttp::status>(head.status()), 11);
  HeaderList grant = core_.options.cors ? core_.options.cors->grant_headers(request_) : HeaderList{};
  apply_headers(*stream_head_, head, grant);
  stream_head_->keep_alive(false);
  stream_head_->chunked(true);
  head_serializer_ = std::make_unique<bhttp::response_serializer<bhttp::empty_body>>(*stream_head_);
  // Marks the head as a write in flight: chunks handed over meanwhile wait in queue_ until the
  // head is out, when pump sends them.
  writing_ = true;
  stream_.expires_after(core_.options.write_timeout);
  bhttp::async_write_header(stream_, *head_serializer_,
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                              self->writing_ = false;
                              if (error) return self->end_stream(StreamEnd::client_gone);
                              self->watch_client();
                              self->pump();
                            });
  // A shut() during handling leaves the connection alone, trusting an answer to finish it. A
  // stream has no such natural end, so it is stopped here.
  if (stopping_) end_stream(StreamEnd::stopped);
}

void Connection::watch_client() {
  // Reading while the reply streams is how a hang-up is noticed between
  // writes; whatever the client sends is dropped.
  stream_.socket().async_read_some(
      net::buffer(watch_buffer_), [self = shared_from_this()](beast::error_code error, std::size_t) {
        // end_stream closes the socket, which makes this read fail; by then the phase has changed
        // and the failure is ignored.
        if (self->phase_ != Phase::streaming) return;
        if (error) return self->end_stream(self->stopping_ ? StreamEnd::stopped : StreamEnd::client_gone);
        self->watch_client();
      });
}

void Connection::stream_write(std::string bytes) {
  if (phase_ != Phase::streaming || closing_ || bytes.empty()) return;
  // Counts payload without chunk framing, and only what waits in queue_; bytes pump has moved to
  // out_ no longer count.
  queued_bytes_ += bytes.size();
  queue_.push_back(chunk_of(bytes));
  if (queued_bytes_ > kStreamBacklogLimit) return end_stream(StreamEnd::client_gone);
  pump();
}

void Connection::stream_close() {
  if (phase_ != Phase::streaming) return;
  // Closing is deferred: chunks already queued are sent first, and later writes are refused.
  closing_ = true;
  pump();
}

// Keeps one write in flight and joins all chunks that gathered meanwhile into the next. After
// stream_close it goes on in steps: the queue empties, the terminating chunk is sent with
// last_sent_ set, and the call after that write ends the stream as closed.
void Connection::pump() {
  if (phase_ != Phase::streaming || writing_) return;
  if (queue_.empty()) {
    if (!closing_) return;
    if (last_sent_) return end_stream(StreamEnd::closed);
    last_sent_ = true;
    out_ = "0\r\n\r\n";
  } else {
    out_.clear();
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
  // Set before anything else, so the callbacks of operations cancelled by the close find the
  // stream over and the end is reported once.
  phase_ = Phase::done;
  queue_.clear();
  beast::error_code ignored;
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
  // stream_ is about to be moved from, so finish must not touch its socket.
  handed_over_ = true;
  stream_.expires_never();
  auto websocket = std::make_shared<WebSocket>(std::move(stream_));
  websocket->set_option(beast::websocket::stream_base::timeout::suggested(beast::role_type::server));
  // Registered before finish removes the connection, so a stop in between still finds the socket
  // through one of the two lists.
  core_.adopt(websocket);
  // `self` keeps the request alive until the handshake is done.
  websocket->async_accept(request_.message(),
                          [self = shared_from_this(), websocket, take = std::move(take)](beast::error_code error) {
                            // On failure or during a stop `take` is not called, and the websocket
                            // goes with its last reference.
                            if (!error && !self->core_.stopping()) take(websocket);
                          });
  finish();
}

void Connection::finish() {
  phase_ = Phase::done;
  if (!handed_over_ && stream_.socket().is_open()) {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }
  // Drops the core's owning reference; the running callback's own pointer keeps the object valid
  // until it returns. A repeated call finds nothing to remove.
  core_.forget(this);
}

}  // namespace orvik::http::detail
