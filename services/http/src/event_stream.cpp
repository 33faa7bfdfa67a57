/*
 * Turns JSON values into server-sent events and writes each as one string to the reply stream that
 * open() obtained from the exchange.
 */
#include "http/event_stream.h"

#include <string>

namespace orvik::http {

namespace {

std::string data_line(const nlohmann::ordered_json& data) {
  // Without indentation dump() leaves no raw newline in the JSON, so the blank line added here is
  // what ends the event.
  return "data: " + data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n\n";
}

}  // namespace

std::shared_ptr<EventStream> EventStream::open(const Exchange& exchange, const HeaderList& extra) {
  Reply head(200);
  head.header("Content-Type", "text/event-stream; charset=utf-8").header("Cache-Control", "no-cache");
  for (const auto& [name, value] : extra) head.header(name, value);
  return std::make_shared<EventStream>(exchange.stream(std::move(head)));
}

bool EventStream::send(const nlohmann::ordered_json& data) { return out_->write(data_line(data)); }

bool EventStream::send(std::string_view name, const nlohmann::ordered_json& data) {
  return out_->write("id: " + std::to_string(++named_) + "\nevent: " + std::string(name) + "\n" + data_line(data));
}

}  // namespace orvik::http
