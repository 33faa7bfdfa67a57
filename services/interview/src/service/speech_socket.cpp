#include "service/speech_socket.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <cstring>

#include "contract/frames.h"
#include "core/json_read.h"

namespace orvik::interview {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

SpeechSocket::SpeechSocket(std::shared_ptr<http::WebSocket> ws, ServiceState& state, std::shared_ptr<Places::Slot> slot)
    : state_(state),
      work_(boost::asio::make_strand(state.work.get_executor())),
      ws_(std::move(ws)),
      slot_(std::move(slot)),
      life_(ws_->get_executor()),
      resume_(ws_->get_executor()) {}

void SpeechSocket::start() {
  // A client that stops answering pings is dropped; a live one may stay
  // quiet, but not past the life limit.
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = std::chrono::seconds(10);
  timeouts.idle_timeout = std::chrono::seconds(60);
  timeouts.keep_alive_pings = true;
  ws_->set_option(timeouts);
  ws_->read_message_max(kMaxFrameBytes + 1024);
  life_.expires_after(kMaxLife);
  life_.async_wait([weak = weak_from_this()](const beast::error_code& ec) {
    if (auto self = weak.lock(); self && !ec) self->close_now();
  });
  send(Json{{"type", frames::asr::kReady}});
  read();
}

template <typename Work>
void SpeechSocket::on_work(Work work) {
  // Queued work never keeps the socket: what the server's I/O owns must go
  // with the server, and what the socket's client no longer hears need not
  // be done.
  boost::asio::post(work_, [weak = weak_from_this(), work = std::move(work)]() mutable {
    if (auto self = weak.lock()) work(*self);
  });
}

void SpeechSocket::read() {
  ws_->async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) {
      self->closed_ = true;
      self->life_.cancel();
      self->slot_.reset();
      self->on_work([](SpeechSocket& socket) { socket.on_closed(); });
      return;
    }
    self->on_message(self->ws_->got_text());
    // Messages are handled on the work strand no faster than recognition
    // goes; reading waits for it (the client's sends wait in turn) rather
    // than queueing without end. The wait holds the socket as a read would.
    if (self->pending_audio_bytes_.load() > kMaxPendingAudioBytes) {
      self->resume_.expires_at(boost::asio::steady_timer::time_point::max());
      self->resume_.async_wait([self](const beast::error_code&) {
        if (!self->closed_) self->read();
      });
      return;
    }
    self->read();
  });
}

void SpeechSocket::hand_over_audio(std::vector<std::int16_t> samples) {
  const std::size_t bytes = samples.size() * sizeof(std::int16_t);
  pending_audio_bytes_ += bytes;
  on_work([bytes, samples = std::move(samples)](SpeechSocket& socket) mutable {
    socket.on_audio(std::move(samples));
    const std::size_t before = socket.pending_audio_bytes_.fetch_sub(bytes);
    // Once, when the backlog falls to half: reading goes on.
    if (before > kMaxPendingAudioBytes / 2 && before - bytes <= kMaxPendingAudioBytes / 2) {
      boost::asio::post(socket.ws_->get_executor(), [weak = socket.weak_from_this()] {
        if (auto self = weak.lock()) self->resume_.cancel();
      });
    }
  });
}

void SpeechSocket::on_message(bool text) {
  std::string bytes = beast::buffers_to_string(buffer_.data());
  buffer_.consume(buffer_.size());
  if (!text) {
    if (bytes.empty() || bytes.size() > kMaxFrameBytes) return send_error("音频帧需为 1 到 524288 字节");
    // PCM16 little-endian; a byte left over waits for the next frame.
    if (has_odd_byte_) bytes.insert(bytes.begin(), odd_byte_);
    has_odd_byte_ = bytes.size() % 2 == 1;
    if (has_odd_byte_) {
      odd_byte_ = bytes.back();
      bytes.pop_back();
    }
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                             static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return hand_over_audio(std::move(samples));
  }
  auto read = read_ordered_json(bytes);
  if (!read || !read->is_object()) return send_error("消息需为 JSON 对象");
  Json message = std::move(*read);
  const std::string cmd = message.value("cmd", Json()).is_string() ? message["cmd"].get<std::string>() : "";
  if (cmd == "start") {
    on_work([message = std::move(message)](SpeechSocket& socket) { socket.on_start(message); });
  } else if (cmd == "stop") {
    on_work([](SpeechSocket& socket) { socket.on_stop(); });
  } else {
    send_error("未知指令（cmd 需为 start 或 stop）");
  }
}

void SpeechSocket::send(Json event) {
  std::string text = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  boost::asio::post(ws_->get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
    if (self->closed_) return;
    self->queued_bytes_ += text.size();
    if (self->queued_bytes_ > kMaxQueuedBytes) return self->close_now();
    self->queue_.push_back(std::move(text));
    if (!self->writing_) self->write_next();
  });
}

void SpeechSocket::send_error(const std::string& message) {
  send(Json{{"type", frames::asr::kError}, {"message", message}});
}

void SpeechSocket::write_next() {
  if (queue_.empty() || closed_) {
    writing_ = false;
    return;
  }
  writing_ = true;
  ws_->text(true);
  ws_->async_write(boost::asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->queued_bytes_ -= self->queue_.front().size();
    self->queue_.pop_front();
    if (ec) {
      self->writing_ = false;
      return;
    }
    self->write_next();
  });
}

void SpeechSocket::close_now() {
  if (closed_) return;
  closed_ = true;
  beast::error_code ignored;
  beast::get_lowest_layer(*ws_).socket().close(ignored);
}

}  // namespace orvik::interview
