#pragma once
// What a strict HTTP/1.1 server refuses in a request head that Beast reads
// without complaint: a body framing it cannot be sure of (a transfer coding
// other than a lone chunked, one beside a Content-Length, one in HTTP/1.0),
// whose bytes it would otherwise take for the next request, and a Host
// missing from an HTTP/1.1 request or given twice.
#include <optional>
#include <string_view>

#include <boost/beast/http/message.hpp>

namespace orvik::http::detail {

// Why the head is refused; nothing when it stands.
std::optional<std::string_view> head_fault(const boost::beast::http::request_header<>& head);

}  // namespace orvik::http::detail
