#pragma once
// One HTTP request as a handler sees it: the parsed message, its path and
// query, and the values of the route pattern's named segments.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/verb.hpp>

namespace orvik::http {

using Method = boost::beast::http::verb;
using RequestMessage = boost::beast::http::request<boost::beast::http::string_body>;

namespace detail {
class Connection;
}

class Request {
 public:
  Request() = default;
  explicit Request(RequestMessage message);

  Method method() const { return message_.method(); }
  std::string_view target() const { return {message_.target().data(), message_.target().size()}; }
  // The target up to "?", as sent (not percent-decoded).
  std::string_view path() const { return path_; }
  // The target after "?", empty when there is none.
  std::string_view query() const { return query_; }
  // The first value of `name` in the query, form-decoded ("+" is a blank,
  // percent escapes decoded); nothing when absent or its escapes are broken.
  std::optional<std::string> query_value(std::string_view name) const;
  // The first header of that name (case-insensitive).
  std::optional<std::string_view> header(std::string_view name) const;
  const std::string& body() const { return message_.body(); }
  // A named segment of the matched route pattern ("{id}"), percent-decoded.
  std::optional<std::string_view> param(std::string_view name) const;
  const RequestMessage& message() const { return message_; }

 private:
  friend class detail::Connection;
  RequestMessage message_;
  std::string path_;
  std::string query_;
  std::vector<std::pair<std::string, std::string>> params_;
};

}  // namespace orvik::http
