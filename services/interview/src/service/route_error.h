#pragma once
// One way for a route to refuse: a RouteError thrown in a handler becomes
// the error reply of its status (BadRequest: 400). Kept apart from the guard
// so that what only reads a request (multipart) needs no HTTP kit.
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace orvik::interview {

using Json = nlohmann::ordered_json;

class RouteError : public std::runtime_error {
 public:
  RouteError(int status, const std::string& message, Json detail = nullptr)
      : std::runtime_error(message), status_(status), detail_(std::move(detail)) {}
  int status() const { return status_; }
  const Json& detail() const { return detail_; }

 private:
  int status_;
  Json detail_;
};

class BadRequest : public RouteError {
 public:
  explicit BadRequest(const std::string& message) : RouteError(400, message) {}
};

}  // namespace orvik::interview
