/*
 * Splits a multipart/form-data body into its parts without copying their contents.
 * parse_multipart() takes the boundary from the content type, then walks the body from one
 * delimiter to the next, reading header lines with line_at() until a blank one. Malformed input is
 * refused with BadRequest rather than yielding the parts found so far. Each part's content points
 * into `body`, so the caller must keep that memory alive while it uses the parts.
 */
#include "service/multipart.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "service/route_error.h"

namespace orvik::interview {

namespace {

constexpr std::size_t kMaxParts = 16;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view strip(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The value of `name` among the "; name=value" parameters after a header's
// first item; a quoted value may hold semicolons and escaped quotes.
std::optional<std::string> parameter(std::string_view header, std::string_view name) {
  std::size_t i = header.find(';');
  while (i != std::string_view::npos && i < header.size()) {
    ++i;
    std::size_t eq = header.find_first_of("=;", i);
    // A piece without `=` is skipped; when nothing is left, `i` becomes npos and ends the loop.
    if (eq == std::string_view::npos || header[eq] == ';') {
      i = eq;
      continue;
    }
    std::string key = lower(strip(header.substr(i, eq - i)));
    i = eq + 1;
    while (i < header.size() && header[i] == ' ') ++i;
    std::string value;
    if (i < header.size() && header[i] == '"') {
      for (++i; i < header.size() && header[i] != '"'; ++i) {
        // The backslash is dropped and the next character taken as it stands, so `a\"b` gives a
        // quote inside the value.
        if (header[i] == '\\' && i + 1 < header.size()) ++i;
        value += header[i];
      }
      i = header.find(';', i);
    } else {
      std::size_t semi = header.find(';', i);
      // Without a further semicolon `semi` is npos and substr() takes the rest of the header.
      value = std::string(strip(header.substr(i, semi - i)));
      i = semi;
    }
    if (key == lower(name)) return value;
  }
  return std::nullopt;
}

// The end of the line starting at `at` and where the next one starts.
std::optional<std::pair<std::size_t, std::size_t>> line_at(std::string_view body, std::size_t at) {
  std::size_t lf = body.find('\n', at);
  if (lf == std::string_view::npos) return std::nullopt;
  // Both CRLF and a bare LF end a line. For `ab\r\n` read from 0, the end is 2 and the next line
  // starts at 4.
  std::size_t end = lf > at && body[lf - 1] == '\r' ? lf - 1 : lf;
  return std::make_pair(end, lf + 1);
}

}  // namespace

std::vector<FormPart> parse_multipart(std::string_view content_type, std::string_view body) {
  if (lower(strip(content_type.substr(0, content_type.find(';')))) != "multipart/form-data")
    throw BadRequest("需要 multipart/form-data");
  std::optional<std::string> boundary = parameter(content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 70) throw BadRequest("multipart 缺少 boundary");
  const std::string delimiter = "--" + *boundary;

  // The first delimiter opens the body (a preamble before it is allowed).
  std::size_t at = body.rfind(delimiter, 0) == 0 ? 0 : std::string_view::npos;
  if (at == std::string_view::npos) {
    std::size_t found = body.find("\n" + delimiter);
    if (found == std::string_view::npos) throw BadRequest("multipart 缺少分隔行");
    at = found + 1;
  }
  std::vector<FormPart> parts;
  while (true) {
    // `at` stands on the first dash of a delimiter each time round.
    at += delimiter.size();
    if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
    auto line = line_at(body, at);
    // Trailing blanks are allowed, other text is not: with the boundary `b`, a line `--bX` is
    // refused.
    if (!line || !strip(body.substr(at, line->first - at)).empty()) throw BadRequest("multipart 分隔行不完整");
    at = line->second;
    // Comes after the test for the closing delimiter, so sixteen parts pass and a seventeenth is
    // refused.
    if (parts.size() == kMaxParts) throw BadRequest("multipart 分段过多");

    FormPart part;
    bool disposition = false;
    while (true) {
      auto header = line_at(body, at);
      if (!header) throw BadRequest("multipart 分段头不完整");
      std::string_view text = body.substr(at, header->first - at);
      at = header->second;
      if (text.empty()) break;
      auto colon = text.find(':');
      if (colon == std::string_view::npos) throw BadRequest("multipart 分段头格式不对");
      std::string name = lower(strip(text.substr(0, colon)));
      std::string_view value = strip(text.substr(colon + 1));
      if (name == "content-disposition") {
        if (lower(strip(value.substr(0, value.find(';')))) != "form-data")
          throw BadRequest("multipart 分段不是 form-data");
        part.name = parameter(value, "name").value_or("");
        part.filename = parameter(value, "filename").value_or("");
        disposition = true;
      } else if (name == "content-type") {
        part.content_type = lower(value);
      }
    }
    if (!disposition || part.name.empty()) throw BadRequest("multipart 分段缺少名称");

    // The content runs to the line break before the next delimiter.
    std::size_t next = body.find("\n" + delimiter, at);
    if (next == std::string_view::npos) throw BadRequest("multipart 不完整（缺少结束分隔）");
    // The line break belongs to the delimiter. With `hi\r\n--b` at 100, `next` is 103 and `end`
    // 102, leaving `hi`; `next > at` keeps an empty part from looking back into its headers.
    std::size_t end = next > at && body[next - 1] == '\r' ? next - 1 : next;
    part.body = body.substr(at, end - at);
    parts.push_back(std::move(part));
    at = next + 1;
  }
}

}  // namespace orvik::interview
