#pragma once
// Talking to a running agent in tests: the token header and the plan stream
// read frame by frame, the way the tab reads it (blocks end at a blank
// line; the first "data: " line of a block is its frame).
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent_process.h"
#include "support/raw_client.h"

namespace orvik::test {

inline Headers with_token(Headers headers = {}) {
  headers.emplace_back("X-Local-Token", kTestToken);
  return headers;
}

inline HttpReply agent_get(const AgentProcess& agent, const std::string& path, Headers headers = with_token()) {
  return http_request(agent.port(), "GET", path, headers);
}

inline HttpReply agent_post(const AgentProcess& agent, const std::string& path, const nlohmann::json& body,
                            Headers headers = with_token()) {
  headers.emplace_back("Content-Type", "application/json");
  return http_request(agent.port(), "POST", path, headers, body.is_null() ? "" : body.dump());
}

inline nlohmann::json json_of(const HttpReply& reply) { return nlohmann::json::parse(reply.body, nullptr, false); }

class PlanReader {
 public:
  // Posts the goal; the reply's head is read.
  PlanReader(const AgentProcess& agent, const std::string& goal, std::size_t read_size = 16384)
      : client_(agent.port()) {
    client_.set_read_size(read_size);
    nlohmann::json body = {{"goal", goal}, {"detail", ""}};
    client_.send_request("POST", "/api/plan", with_token({{"Content-Type", "application/json"}}), body.dump());
    head_ = client_.read_head(std::chrono::milliseconds(20000));
  }

  const ReplyHead& head() const { return head_; }
  RawClient& client() { return client_; }

  // The next frame; nothing when the stream ended. Counts chunks that held
  // anything but whole blocks.
  std::optional<nlohmann::json> next(std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    while (true) {
      auto end = text_.find("\n\n");
      if (end != std::string::npos) {
        std::string block = text_.substr(0, end);
        text_.erase(0, end + 2);
        auto at = block.rfind("data: ", 0) == 0 ? 0 : block.find("\ndata: ");
        if (at == std::string::npos) continue;
        at += block[at] == '\n' ? 7 : 6;
        auto frame = nlohmann::json::parse(block.substr(at, block.find('\n', at) - at), nullptr, false);
        if (frame.is_discarded()) continue;
        return frame;
      }
      if (ended_) return std::nullopt;
      std::string chunk = client_.read_chunk(limit);
      if (chunk.empty()) {
        ended_ = true;
        continue;
      }
      if (chunk.size() < 2 || chunk.compare(chunk.size() - 2, 2, "\n\n") != 0) ++partial_chunks_;
      text_ += chunk;
    }
  }

  // Frames up to and including the first that `stop` accepts, or to the end.
  template <typename Stop>
  std::vector<nlohmann::json> until(Stop stop) {
    std::vector<nlohmann::json> frames;
    while (auto frame = next()) {
      frames.push_back(*frame);
      if (stop(*frame)) break;
    }
    return frames;
  }

  bool ended() const { return ended_; }
  int partial_chunks() const { return partial_chunks_; }

 private:
  RawClient client_;
  ReplyHead head_;
  std::string text_;
  bool ended_ = false;
  int partial_chunks_ = 0;
};

}  // namespace orvik::test
