#pragma once
// A complete reply: status, headers and body. JSON replies and the one error
// form every service of this kit answers with:
//   {"error": "<what went wrong>", "detail": <anything, null when nothing>}
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvik::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class Reply {
 public:
  explicit Reply(int status = 204) : status_(status) {}

  // The value serialised, with "Content-Type: application/json". Objects
  // keep the order they were built in.
  static Reply json(int status, const nlohmann::ordered_json& body);
  static Reply error(int status, std::string_view message, nlohmann::ordered_json detail = nullptr);
  static Reply bytes(int status, std::string content_type, std::string body);

  // Adds a header; Content-Length and Transfer-Encoding are the server's.
  Reply& header(std::string name, std::string value);

  int status() const { return status_; }
  const HeaderList& headers() const { return headers_; }
  const std::string& body() const { return body_; }

 private:
  int status_;
  HeaderList headers_;
  std::string body_;
};

}  // namespace orvik::http
