#include "support/ws_peer.h"

#include <sys/socket.h>

#include <algorithm>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/ascii_case.h"
#include "support/loopback_port.h"

namespace orvik::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

std::optional<std::string> PeerLog::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (equals_ignoring_ascii_case(k, name)) return v;
  return std::nullopt;
}

std::vector<PeerMessage> PeerLog::of_kind(PeerMessage::Kind kind) const {
  std::vector<PeerMessage> out;
  for (const auto& m : messages)
    if (m.kind == kind) out.push_back(m);
  return out;
}

struct WsPeer::Impl {
  Script script;
  std::unique_ptr<ssl::context> tls;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<PeerLog> logs;
  std::vector<int> open_fds;
  bool stopping = false;
  std::vector<std::thread> connections;
  std::thread acceptor_thread;

  template <class F>
  void record(std::size_t index, F&& change) {
    {
      std::lock_guard lock(mutex);
      change(logs[index]);
    }
    changed.notify_all();
  }

  void accept_loop();
  void serve(tcp::socket socket);

  void hold() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return stopping; });
  }
};

namespace {

template <class Next>
class Connection final : public PeerConnection {
 public:
  template <class... Args>
  Connection(WsPeer::Impl& peer, std::size_t index, Args&&... args)
      : peer_(peer), index_(index), ws_(std::forward<Args>(args)...) {}

  // The TLS handshake (when TLS) and the upgrade request; false when either fails.
  bool open() {
    beast::error_code ec;
    if constexpr (!std::is_same_v<Next, tcp::socket>) {
      ws_.next_layer().handshake(ssl::stream_base::server, ec);
      if (ec) return false;
    }
    bhttp::read(ws_.next_layer(), buffer_, request_, ec);
    if (ec) return false;
    peer_.record(index_, [&](PeerLog& log) {
      log.target = std::string(request_.target());
      for (const auto& field : request_) log.headers.emplace_back(field.name_string(), field.value());
    });
    return true;
  }

  std::string target() const override { return std::string(request_.target()); }

  void accept() override {
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::pong)
        peer_.record(index_, [&](PeerLog& log) {
          log.messages.push_back({PeerMessage::Kind::Pong, std::string(payload)});
        });
    });
    ws_.auto_fragment(false);
    beast::error_code ec;
    ws_.accept(request_, ec);
  }

  void refuse(int status) override {
    bhttp::response<bhttp::empty_body> reply{static_cast<bhttp::status>(status), 11};
    reply.prepare_payload();
    beast::error_code ec;
    bhttp::write(ws_.next_layer(), reply, ec);
    end();
  }

  void send_text(const std::string& text) override { send(true, text); }
  void send_binary(const std::string& bytes) override { send(false, bytes); }

  void ping(const std::string& payload) override {
    beast::error_code ec;
    ws_.ping(websocket::ping_data(payload.c_str()), ec);
  }

  void close() override {
    // Sends the close frame and reads until the client's answer.
    beast::error_code ec;
    ws_.close(websocket::close_code::normal, ec);
    peer_.record(index_, [](PeerLog& log) { log.closed = true; });
    end();
  }

  void close_and_hold() override {
    write_close_frame();
    hold_until_dropped();
  }

  void answer_close_and_hold() override {
    for (;;) {
      auto opcode = skip_frame();
      if (!opcode) return end();
      if (*opcode == kCloseOpcode) break;
    }
    peer_.record(index_, [](PeerLog& log) { log.closed = true; });
    write_close_frame();
    hold_until_dropped();
  }

  void reset() override {
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(ws_);
    socket.set_option(asio::socket_base::linger(true, 0), ec);
    socket.close(ec);
    end();
  }

  std::optional<PeerMessage> next() override {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws_.read(buffer, ec);
    if (ec) {
      if (ec == websocket::error::closed) peer_.record(index_, [](PeerLog& log) { log.closed = true; });
      end();
      return std::nullopt;
    }
    PeerMessage message{ws_.got_text() ? PeerMessage::Kind::Text : PeerMessage::Kind::Binary,
                        beast::buffers_to_string(buffer.data())};
    peer_.record(index_, [&](PeerLog& log) { log.messages.push_back(message); });
    return message;
  }

  void hold() override { peer_.hold(); }

  int native_fd() { return beast::get_lowest_layer(ws_).native_handle(); }

  void end() {
    peer_.record(index_, [](PeerLog& log) { log.ended = true; });
  }

 private:
  static constexpr unsigned kCloseOpcode = 0x8;

  // An unmasked close frame with the code 1000, past the websocket layer.
  void write_close_frame() {
    const unsigned char frame[] = {0x80 | kCloseOpcode, 0x02, 0x03, 0xE8};
    beast::error_code ec;
    asio::write(ws_.next_layer(), asio::buffer(frame), ec);
  }

  // Reads one frame of the client's past the websocket layer and drops it;
  // its opcode, or nothing once the connection is over.
  std::optional<unsigned> skip_frame() {
    auto take = [this](std::size_t count) -> std::optional<std::string> {
      std::string bytes(count, '\0');
      beast::error_code ec;
      asio::read(ws_.next_layer(), asio::buffer(bytes), ec);
      if (ec) return std::nullopt;
      return bytes;
    };
    auto head = take(2);
    if (!head) return std::nullopt;
    std::uint64_t length = static_cast<unsigned char>((*head)[1]) & 0x7F;
    if (length >= 126) {
      auto extended = take(length == 126 ? 2 : 8);
      if (!extended) return std::nullopt;
      length = 0;
      for (char c : *extended) length = (length << 8) | static_cast<unsigned char>(c);
    }
    const bool masked = (static_cast<unsigned char>((*head)[1]) & 0x80) != 0;
    if (!take((masked ? 4 : 0) + length)) return std::nullopt;
    return static_cast<unsigned char>((*head)[0]) & 0x0F;
  }

  // Reads the raw connection (TLS records included, so that a TLS close
  // does not count) until the client's end of it: end of stream or error.
  void hold_until_dropped() {
    auto& socket = beast::get_lowest_layer(ws_);
    char bytes[4096];
    beast::error_code ec;
    while (!ec) socket.read_some(asio::buffer(bytes), ec);
    end();
  }

  void send(bool text, const std::string& bytes) {
    beast::error_code ec;
    ws_.text(text);
    ws_.write(asio::buffer(bytes), ec);
  }

  WsPeer::Impl& peer_;
  std::size_t index_;
  websocket::stream<Next> ws_;
  beast::flat_buffer buffer_;
  bhttp::request<bhttp::string_body> request_;
};

template <class Next, class... Args>
void run_connection(WsPeer::Impl& peer, std::size_t index, Args&&... args) {
  Connection<Next> connection(peer, index, std::forward<Args>(args)...);
  const int fd = connection.native_fd();
  {
    std::lock_guard lock(peer.mutex);
    if (peer.stopping) return;
    peer.open_fds.push_back(fd);
  }
  if (connection.open()) peer.script(connection);
  connection.end();
  std::lock_guard lock(peer.mutex);
  peer.open_fds.erase(std::remove(peer.open_fds.begin(), peer.open_fds.end(), fd), peer.open_fds.end());
}

}  // namespace

void WsPeer::Impl::accept_loop() {
  for (;;) {
    beast::error_code ec;
    tcp::socket socket = acceptor.accept(ec);
    std::lock_guard lock(mutex);
    if (stopping) return;
    if (ec) continue;
    logs.emplace_back();
    std::size_t index = logs.size() - 1;
    connections.emplace_back([this, index, socket = std::move(socket)]() mutable {
      if (tls) {
        run_connection<ssl::stream<tcp::socket>>(*this, index, std::move(socket), *tls);
      } else {
        run_connection<tcp::socket>(*this, index, std::move(socket));
      }
    });
  }
}

WsPeer::WsPeer(Script script, std::optional<ServerIdentity> identity) : impl_(std::make_unique<Impl>()) {
  impl_->script = std::move(script);
  if (identity) {
    impl_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(identity->certificate));
    impl_->tls->use_private_key(asio::buffer(identity->key), ssl::context::pem);
  }
  LoopbackPort listener(LoopbackPort::Listen::yes);
  port_ = listener.port();
  impl_->acceptor.assign(tcp::v4(), listener.release());
  impl_->acceptor_thread = std::thread([this] { impl_->accept_loop(); });
}

WsPeer::~WsPeer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
    for (int fd : impl_->open_fds) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->changed.notify_all();
  impl_->acceptor_thread.join();
  for (auto& thread : impl_->connections) thread.join();
}

std::vector<PeerLog> WsPeer::log() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->logs;
}

bool WsPeer::wait_for(const std::function<bool(const std::vector<PeerLog>&)>& done, std::chrono::seconds bound) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, bound, [&] { return done(impl_->logs); });
}

}  // namespace orvik::test
