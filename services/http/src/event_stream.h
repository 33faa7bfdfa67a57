#pragma once
// A reply of server-sent events: the head our streams send and each event
// written as one chunk, its data one line of JSON (invalid UTF-8 replaced).
//
//   auto events = EventStream::open(exchange);
//   events->send(ordered_json{{"type", "tree"}});             // data: {"type":"tree"}
//   events->send("turn.done", ordered_json{{"phase", "x"}});  // id: 1, event: turn.done, data: ...
//   events->close();
#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/exchange.h"
#include "http/reply.h"

namespace orvik::http {

class EventStream {
 public:
  // Answers `exchange` with 200, "Content-Type: text/event-stream;
  // charset=utf-8", "Cache-Control: no-cache" and `extra`, in that order.
  static std::shared_ptr<EventStream> open(const Exchange& exchange, const HeaderList& extra = {});

  explicit EventStream(std::shared_ptr<Stream> out) : out_(std::move(out)) {}

  // "data: {data}\n\n". False once the stream ended.
  bool send(const nlohmann::ordered_json& data);
  // "id: {n}\nevent: {name}\ndata: {data}\n\n", n counting the named events
  // from 1; one caller at a time, so the ids go out in order.
  bool send(std::string_view name, const nlohmann::ordered_json& data);

  void close() { out_->close(); }
  void on_end(std::function<void(StreamEnd)> callback) { out_->on_end(std::move(callback)); }

 private:
  std::shared_ptr<Stream> out_;
  long named_ = 0;
};

}  // namespace orvik::http
