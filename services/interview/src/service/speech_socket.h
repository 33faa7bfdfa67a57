#pragma once
// One speech websocket. The client sends JSON text messages with `cmd`
// ("start", with an optional `persona`, and "stop") and binary PCM16 audio
// at 16 kHz; the service answers with JSON objects whose `type` names the
// event. Reading and writing run on the connection's strand; what the
// messages mean runs in order on a work strand of its own, off the
// server's threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "http/exchange.h"
#include "service/live_recognition.h"
#include "service/state.h"

namespace orvik::interview {

class SpeechSocket : public std::enable_shared_from_this<SpeechSocket> {
 public:
  static constexpr std::size_t kMaxFrameBytes = 512 * 1024;
  static constexpr std::size_t kMaxQueuedBytes = 16 * 1024 * 1024;  // unread events before the client is dropped
  // Audio handed to the work strand and not yet taken there: past this the
  // socket is not read (the client's sends wait) until half of it is done.
  static constexpr std::size_t kMaxPendingAudioBytes = 256 * 1024;
  static constexpr std::chrono::minutes kMaxLife{30};

  SpeechSocket(std::shared_ptr<http::WebSocket> ws, ServiceState& state, std::shared_ptr<Places::Slot> slot);
  virtual ~SpeechSocket() = default;

  // On the connection's strand, once the upgrade is done.
  void start();
  // Queues one event; from any thread.
  void send(Json event);
  void send_error(const std::string& message);

 protected:
  // On the work strand, in the order the messages came.
  virtual void on_start(const Json& message) = 0;
  virtual void on_stop() = 0;
  virtual void on_audio(std::vector<std::int16_t> samples) = 0;
  virtual void on_closed() = 0;

  ServiceState& state_;
  WorkStrand work_;

 private:
  void read();
  void on_message(bool text);
  // Runs `work(*this)` on the work strand, unless the socket is gone by then.
  template <typename Work>
  void on_work(Work work);
  void hand_over_audio(std::vector<std::int16_t> samples);
  void write_next();
  void close_now();

  std::shared_ptr<http::WebSocket> ws_;
  std::shared_ptr<Places::Slot> slot_;
  boost::beast::flat_buffer buffer_;
  boost::asio::steady_timer life_;
  boost::asio::steady_timer resume_;  // waited on while reading waits for the work strand
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool closed_ = false;
  std::atomic<std::size_t> pending_audio_bytes_{0};
  bool has_odd_byte_ = false;
  char odd_byte_ = 0;
};

}  // namespace orvik::interview
