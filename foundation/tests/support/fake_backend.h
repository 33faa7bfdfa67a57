#pragma once
// A scripted stand-in for the services the console talks to (the
// command-center backend, the update server, the local agent's health
// reply): HTTP/1.1 on 127.0.0.1 at an ephemeral port or a given one, one
// thread per connection, one request per connection. It records every
// request as it arrived and answers each path with the answers queued for
// it (in order; the last one repeats). A path with no answer gets 404.
//
//   FakeBackend backend;
//   backend.on("/api/v1/neural/snapshot", Answer::json(200, {{"nodes", {1, 2}}}));
//   backend.on("/api/v1/neural/events",
//              Answer::sse_head().then_send("data: 1\n\n").then_stall());
//   ... call backend.base_url() ...
//   backend.requests()[0].header("X-API-Key");
//
// An answer is a list of steps run on the connection; after the last step
// the server closes it. A reply with a Content-Length that sends fewer bytes
// therefore ends mid-body, and an answer of no steps (Answer{}) closes the
// connection without a byte.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/loopback_port.h"

namespace orvik::test {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

class Answer {
 public:
  // Status line, the headers, a Content-Length and the body.
  static Answer reply(int status, std::string body = "", HeaderPairs headers = {});
  // A JSON body with "Content-Type: application/json".
  static Answer json(int status, const nlohmann::json& body);
  // The head of an event stream: no length, the body runs until the close.
  static Answer sse_head(int status = 200, std::string content_type = "text/event-stream");
  // Bytes written exactly as given (status line, header bytes, anything).
  static Answer raw(std::string bytes);

  // One write.
  Answer& then_send(std::string bytes);
  // Nothing for that long (less when the server stops).
  Answer& then_pause(std::chrono::milliseconds pause);
  // The bytes in writes of `piece` bytes with `pause` between them.
  Answer& then_drip(std::string bytes, std::size_t piece, std::chrono::milliseconds pause);
  // Waits until release(), the client hangs up, or the server stops.
  Answer& then_stall();
  // Writes of `piece` bytes ('x') one after the other, `most` bytes in all,
  // or until the client hangs up (a hang-up that ends the answer).
  Answer& then_flood(std::size_t piece, std::size_t most);
  // One write of what `next` gives after another, as fast as the client
  // reads them, until it gives nothing, the client hangs up (a hang-up that
  // ends the answer) or the server stops. `next` runs on the connection's
  // thread, one call at a time for each connection that reaches this step.
  Answer& then_produce(std::function<std::string()> next);

  struct Step {
    enum Kind { Send, Pause, Drip, Stall, Flood, Produce } kind;
    std::string bytes;
    std::size_t piece = 0;
    std::chrono::milliseconds pause{0};
    std::size_t most = 0;
    std::function<std::string()> next{};
  };
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

struct RecordedRequest {
  std::string method;
  std::string target;   // raw request target, query included
  std::string path;     // target up to "?"
  HeaderPairs headers;  // in arrival order, as sent
  std::string body;
  std::string head_bytes;  // request line and header lines as received

  // The first header of that name (ASCII case-insensitive).
  std::optional<std::string> header(const std::string& name) const;
};

class FakeBackend {
 public:
  // On `port` (0: one the system picks); throws std::runtime_error when
  // it cannot be bound.
  explicit FakeBackend(std::uint16_t port = 0);
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  std::string base_url() const { return listener_.base_url(); }  // "http://127.0.0.1:{port}"

  // Queues `answer` for requests whose path is `path`.
  void on(const std::string& path, Answer answer);

  // Lets every stalled answer go on, now and later.
  void release();

  std::vector<RecordedRequest> requests() const;
  // Stalled or flooding answers that ended because the client closed the
  // connection.
  std::size_t hangups() const;
  // For each flood the client hung up on, the bytes it had written by then.
  std::vector<std::size_t> flooded_before_hangup() const;

  // Waits (bounded, for slow machines) until the condition holds.
  bool wait_requests(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(20)) const;
  bool wait_hangups(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(20)) const;

 private:
  void accept_loop();
  void serve(int fd);
  std::optional<Answer> answer_for(const std::string& path);
  void run(int fd, const Answer& answer);
  bool pause(std::chrono::milliseconds pause);
  bool stall(int fd);
  bool flood(int fd, const Answer::Step& step);
  bool produce(int fd, const Answer::Step& step);
  void count_hangup(std::optional<std::size_t> flooded = std::nullopt);
  bool wait(const std::function<bool()>& condition, std::chrono::seconds bound) const;

  LoopbackPort listener_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  bool released_ = false;
  std::map<std::string, std::vector<Answer>> answers_;
  std::vector<RecordedRequest> requests_;
  std::size_t hangups_ = 0;
  std::vector<std::size_t> flooded_before_hangup_;
  std::vector<int> open_fds_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// "data: {text}\n\n" with "id: {id}\n" and "event: {name}\n" in front when given.
std::string sse_event(const std::string& data, const std::string& id = "", const std::string& name = "");

// The local agent's health reply as the probe reads it: the status line,
// a JSON `body` with its length, and the close.
Answer health_reply(const std::string& body, const std::string& status_line = "HTTP/1.1 200 OK");

}  // namespace orvik::test
