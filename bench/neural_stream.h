#pragma once
// Neural frames as the backend sends them, for the stream figures: ids,
// names, one JSON data line, now and then a comment or a CR LF event.
#include <string>

namespace orvik::bench {

inline std::string neural_stream(std::size_t events) {
  std::string out;
  for (std::size_t i = 1; i <= events; ++i) {
    std::string data = "{\"kind\":\"task.progress\",\"node\":\"agent-" + std::to_string(i % 97) +
                       "\",\"seq\":" + std::to_string(i) +
                       ",\"payload\":{\"progress\":0.42,\"label\":\"能力编排 step\",\"edges\":[1,2,3]}}";
    if (i % 50 == 0) out += ": keep-alive\n\n";
    if (i % 7 == 0) {
      out += "id: " + std::to_string(i) + "\r\nevent: neural\r\ndata: " + data + "\r\n\r\n";
    } else {
      out += "id: " + std::to_string(i) + "\nevent: neural\ndata: " + data + "\n\n";
    }
  }
  return out;
}

}  // namespace orvik::bench
