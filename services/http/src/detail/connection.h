#pragma once
// One accepted connection: reads requests one after another, hands each to
// its route and writes the answer, a stream or a websocket handshake. All
// of it runs on the connection's strand.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>

#include "http/detail/server_core.h"
#include "http/request.h"

namespace orvik::http::detail {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(boost::asio::ip::tcp::socket socket, ServerCore& core);

  void start();
  boost::asio::any_io_executor executor() { return stream_.get_executor(); }

  // On the strand.
  void shut();
  void answer(Reply reply);
  void begin_stream(Reply head, std::shared_ptr<StreamState> state);
  void stream_write(std::string bytes);
  void stream_close();
  void begin_upgrade(std::function<void(std::shared_ptr<WebSocket>)> take);

 private:
  enum class Phase { reading, handling, writing, streaming, done };
  // How far a request is read before it is looked at.
  enum class Until { head, whole };

  void read_head();
  // Parses what is buffered, reading more until the request is read that
  // far or fails.
  void parse(Until until);
  void on_read(Until until, boost::beast::error_code error);
  void on_head();
  void on_body();
  // A request that cannot be read ends its connection: a refusal when the
  // client may still listen, otherwise only the close.
  void on_broken(boost::beast::error_code error);
  void handle();
  void refuse(int status, std::string_view message, nlohmann::ordered_json detail = nullptr);
  void write_reply(Reply reply, bool keep_alive);
  void on_written(boost::beast::error_code error, bool keep_alive);
  void watch_client();
  void pump();
  void end_stream(StreamEnd why);
  void finish();
  std::size_t body_limit_for(std::string_view path) const;

  ServerCore& core_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  Phase phase_ = Phase::reading;
  bool stopping_ = false;
  bool handed_over_ = false;
  std::size_t body_limit_ = 0;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  Request request_;
  std::unique_ptr<boost::beast::http::response<boost::beast::http::string_body>> response_;
  // Streaming.
  std::shared_ptr<StreamState> stream_state_;
  std::unique_ptr<boost::beast::http::response<boost::beast::http::empty_body>> stream_head_;
  std::unique_ptr<boost::beast::http::response_serializer<boost::beast::http::empty_body>> head_serializer_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  std::string out_;
  bool writing_ = false;
  bool closing_ = false;
  bool last_sent_ = false;
  char watch_buffer_[512];
};

template <typename Work>
bool Link::post(const std::weak_ptr<Connection>& weak, Work work) {
  std::lock_guard lock(mutex);
  if (!alive) return false;
  std::shared_ptr<Connection> connection = weak.lock();
  if (!connection) return false;
  auto executor = connection->executor();
  boost::asio::post(executor,
                    [connection = std::move(connection), work = std::move(work)]() mutable { work(*connection); });
  return true;
}

}  // namespace orvik::http::detail
