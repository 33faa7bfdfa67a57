#pragma once
// Header values as they may be used: a request header line that could split
// into two (CR, LF) or be cut short (NUL) never leaves, and a reply header is
// read only when it is plain visible text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http/http_client.h"

namespace orvik::http {

// What a header value may not hold: at least the bytes that split or cut a
// header line (CR, LF, NUL), or every control character but tab.
enum class ValueRule { NoLineBreaks, NoControlCharacters };

// Nothing when every header is usable; else the reason, naming the header
// but never quoting its value (values may hold keys).
std::optional<std::string> header_problem(const std::vector<Header>& headers, ValueRule rule = ValueRule::NoLineBreaks);

// Whether `text` holds a control character other than tab (DEL included).
bool has_control_character(std::string_view text);

// The reply's first header of that name when its value holds only tabs and
// 0x20-0x7E; nothing when it is missing or holds any other byte.
std::optional<std::string> visible_header(const ResponseHead& head, std::string_view name);

}  // namespace orvik::http
