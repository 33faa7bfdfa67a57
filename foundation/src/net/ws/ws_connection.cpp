#include "net/ws/ws_connection.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "net/http/http_reason.h"
#include "runtime/task_pool.h"

namespace orvik::ws {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;
using field = beast::http::field;

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

template <class Socket>
constexpr bool kTls = std::is_same_v<Socket, TlsSocket>;

// A larger incoming message ends the connection (close code 1009).
constexpr std::size_t kMaxIncoming = 16 * 1024 * 1024;

std::unique_ptr<ssl::context> client_tls_context() {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
  // A store that cannot be loaded trusts nothing: every peer then fails its check.
  error_code ignored;
  context->set_default_verify_paths(ignored);
  context->set_verify_mode(ssl::verify_peer);
  SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  return context;
}

bool is_ip_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// The transport's words, with the reason a certificate was refused.
std::string describe(const error_code& ec, SSL* tls) {
  std::string text = ec.message();
  if (tls == nullptr || ec.category() != asio::error::get_ssl_category()) return text;
  if (long verdict = SSL_get_verify_result(tls); verdict != X509_V_OK)
    text += std::string(": ") + X509_verify_cert_error_string(verdict);
  return text;
}

template <class Socket>
class BeastConnection final : public Connection {
 public:
  explicit BeastConnection(Limits limits)
      : limits_(limits),
        tls_(kTls<Socket> ? client_tls_context() : nullptr),
        ws_(make_socket()),
        resolver_(io_),
        open_timer_(io_),
        cut_timer_(io_) {
    ws_.auto_fragment(false);
    ws_.read_message_max(kMaxIncoming);
    // The peer's close starts the closing handshake as ours does: a peer
    // that then keeps the connection open must not keep the session.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::close) start_cut_clock();
    });
  }

  Status open(const UpgradeRequest& request) {
    request_ = &request;
    opening_ = true;
    open_timer_.expires_after(limits_.open);
    open_timer_.async_wait([this](error_code ec) {
      if (ec || !opening_) return;
      timed_out_ = true;
      resolver_.cancel();
      lowest().close();
    });
    resolver_.async_resolve(request.host, request.port, [this](error_code ec, tcp::resolver::results_type found) {
      if (ec) return opened(ec);
      endpoints_ = std::move(found);
      next_endpoint_ = endpoints_.begin();
      connect_next(asio::error::host_not_found);
    });
    {
      // A command worker waiting here is replaced in its pool meanwhile.
      BlockingRegion waiting;
      io_.run();
    }
    io_.restart();
    request_ = nullptr;
    if (failure_) return fail(*failure_);
    return done();
  }

  void run(OutboxReceiver outbox, OnMessage on_message) override {
    outbox_ = std::move(outbox);
    on_message_ = std::move(on_message);
    outbox_.set_wake([this] { asio::post(io_, [this] { outbox_changed(); }); });
    read_next();
    write_next();
    io_.run();
  }

 private:
  Socket make_socket() {
    if constexpr (kTls<Socket>) {
      return Socket(io_, *tls_);
    } else {
      return Socket(io_);
    }
  }

  beast::tcp_stream& lowest() { return beast::get_lowest_layer(ws_); }

  SSL* tls_handle() {
    if constexpr (kTls<Socket>) {
      return ws_.next_layer().native_handle();
    } else {
      return nullptr;
    }
  }

  // The resolved addresses in turn, each on a socket that is close-on-exec
  // from the moment it exists (asio makes its own without): the web view
  // starts processes of its own, a new web process after one ended, and one
  // that inherited the socket would hold the connection open past its end.
  void connect_next(error_code last) {
    if (next_endpoint_ == endpoints_.end() || timed_out_) return opened(last);
    tcp::endpoint endpoint = *next_endpoint_++;
    error_code ec;
    lowest().socket().close(ec);
    int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, endpoint.protocol().protocol());
    if (fd < 0) return connect_next(error_code(errno, boost::system::system_category()));
    lowest().socket().assign(endpoint.protocol(), fd, ec);
    if (ec) {
      ::close(fd);
      return connect_next(ec);
    }
    lowest().async_connect(endpoint, [this](error_code ec) { ec ? connect_next(ec) : connected(); });
  }

  void connected() {
    error_code ec;
    // A masked frame goes out in pieces of the write buffer; Nagle would
    // hold the last small piece until the peer's delayed acknowledgement.
    lowest().socket().set_option(tcp::no_delay(true), ec);
    if constexpr (kTls<Socket>) {
      auto& tls = ws_.next_layer();
      // OpenSSL checks the name with the chain, so a mismatch is told as
      // such; the name goes out as SNI for host names only, never an address.
      SSL* handle = tls.native_handle();
      if (is_ip_literal(request_->host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), request_->host.c_str());
      } else {
        SSL_set1_host(handle, request_->host.c_str());
        SSL_set_tlsext_host_name(handle, request_->host.c_str());
      }
      tls.async_handshake(ssl::stream_base::client, [this](error_code ec) { ec ? opened(ec) : upgrade(); });
    } else {
      upgrade();
    }
  }

  void upgrade() {
    // The request's fields in this client's order, the nonce kept (the reply
    // is checked against it), then the caller's headers; nothing else.
    ws_.set_option(websocket::stream_base::decorator(
        [host = request_->host_header, extra = request_->headers](websocket::request_type& req) {
          std::string nonce(req[field::sec_websocket_key]);
          req.clear();
          req.set(field::host, host);
          req.set(field::connection, "Upgrade");
          req.set(field::upgrade, "websocket");
          req.set(field::sec_websocket_version, "13");
          req.set(field::sec_websocket_key, nonce);
          for (const auto& header : extra) req.insert(header.name, header.value);
        }));
    ws_.async_handshake(response_, request_->host_header, request_->target, [this](error_code ec) { opened(ec); });
  }

  void opened(error_code ec) {
    opening_ = false;
    open_timer_.cancel();
    if (!ec) return;
    if (timed_out_) {
      failure_ = error_code(beast::error::timeout).message();
    } else if (ec == websocket::error::upgrade_declined) {
      failure_ = "HTTP " + http::status_with_reason(response_.result_int());
    } else {
      failure_ = describe(ec, tls_handle());
    }
  }

  void read_next() {
    ws_.async_read(in_, [this](error_code ec, std::size_t) {
      if (ec) return reader_end();
      Message message{ws_.got_text() ? MessageKind::Text : MessageKind::Binary, beast::buffers_to_string(in_.data())};
      in_.consume(in_.size());
      on_message_(std::move(message));
      read_next();
    });
  }

  // The peer closed, the connection failed or was cut: the writer stops too.
  void reader_end() {
    reader_done_ = true;
    outbox_.close();
    cut_timer_.cancel();
    lowest().close();
  }

  void write_next() {
    if (writing_ || closing_ || reader_done_) return;
    switch (outbox_.take(out_)) {
      case OutboxReceiver::Take::Empty: return;  // the wake-up brings the writer back
      case OutboxReceiver::Take::Closed: return close_half();
      case OutboxReceiver::Take::Message: break;
    }
    writing_ = true;
    ws_.text(out_.kind == MessageKind::Text);
    ws_.async_write(asio::buffer(out_.bytes), [this](error_code ec, std::size_t) {
      writing_ = false;
      if (ec) return close_half();
      write_next();
    });
  }

  void outbox_changed() {
    if (reader_done_) return;
    // A write that never finishes (a peer that stopped reading) must not
    // keep a session whose senders are gone.
    if (outbox_.senders_gone()) start_cut_clock();
    write_next();
  }

  // The writer's end: the closing handshake, its outcome not looked at; the
  // outbox refuses from now on.
  void close_half() {
    if (closing_ || reader_done_) return;
    closing_ = true;
    outbox_.close();
    start_cut_clock();
    ws_.async_close(websocket::close_code::normal, [](error_code) {});
  }

  void start_cut_clock() {
    if (cut_clock_) return;
    cut_clock_ = true;
    cut_timer_.expires_after(limits_.close);
    cut_timer_.async_wait([this](error_code ec) {
      if (!ec && !reader_done_) lowest().close();
    });
  }

  Limits limits_;
  asio::io_context io_{1};
  std::unique_ptr<ssl::context> tls_;
  Socket ws_;
  tcp::resolver resolver_;
  asio::steady_timer open_timer_;
  asio::steady_timer cut_timer_;

  // While opening.
  const UpgradeRequest* request_ = nullptr;
  tcp::resolver::results_type endpoints_;
  tcp::resolver::results_type::const_iterator next_endpoint_;
  websocket::response_type response_;
  bool opening_ = false;
  bool timed_out_ = false;
  std::optional<std::string> failure_;

  // While running; touched only on the I/O context's thread.
  OutboxReceiver outbox_;
  OnMessage on_message_;
  beast::flat_buffer in_;
  Message out_{MessageKind::Text, {}};
  bool writing_ = false;
  bool closing_ = false;
  bool cut_clock_ = false;
  bool reader_done_ = false;
};

template <class Socket>
Result<std::unique_ptr<Connection>> open_as(const UpgradeRequest& request, Limits limits) {
  auto connection = std::make_unique<BeastConnection<Socket>>(limits);
  if (Status opened = connection->open(request); !opened) return std::move(opened).take_error();
  return std::unique_ptr<Connection>(std::move(connection));
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::open(const UpgradeRequest& request, Limits limits) {
  return request.tls ? open_as<TlsSocket>(request, limits) : open_as<PlainSocket>(request, limits);
}

}  // namespace orvik::ws
