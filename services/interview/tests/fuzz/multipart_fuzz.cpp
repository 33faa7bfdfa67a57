// libFuzzer target: the multipart reader of uploads. The input is read two
// ways. As a request: its first line the Content-Type, the rest the body;
// refused only with BadRequest, each part named and a view into the body.
// As the choices of a form (boundary, line ends, padding, preamble, parts,
// epilogue): the form written as a recorder writes it reads back as exactly
// its parts, and one part too many is refused.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "service/multipart.h"
#include "service/route_error.h"

namespace {

using orvik::interview::BadRequest;
using orvik::interview::FormPart;
using orvik::interview::parse_multipart;

constexpr std::size_t kMaxParts = 16;

[[noreturn]] void fault(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "multipart fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

void read_as_request(std::string_view input) {
  std::size_t lf = input.find('\n');
  if (lf == std::string_view::npos) return;
  std::string_view content_type = input.substr(0, lf);
  std::string_view body = input.substr(lf + 1);
  try {
    auto parts = parse_multipart(content_type, body);
    if (parts.size() > kMaxParts) fault("more parts than allowed");
    for (const FormPart& part : parts) {
      if (part.name.empty()) fault("a part without a name");
      if (part.body.data() < body.data() || part.body.data() + part.body.size() > body.data() + body.size())
        fault("a part's content outside the body");
    }
  } catch (const BadRequest&) {
  }
}

struct Part {
  std::string name, filename, content_type, body;
};

std::string one_line(std::string text) {
  std::erase(text, '\n');
  return text;
}

// A header's value as the reader gives it back: lower case, no padding at
// its ends.
std::string header_value(std::string text) {
  text = one_line(std::move(text));
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  auto pad = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && pad(text.back())) text.pop_back();
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
  return text;
}

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

void write_as_form(FuzzedDataProvider& choices) {
  // Boundary characters of RFC 2046; a space never last.
  static constexpr std::string_view kBoundaryChars =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'()+_,-./:=? ";
  std::string boundary;
  for (char c : choices.ConsumeRandomLengthString(70))
    boundary += kBoundaryChars[static_cast<unsigned char>(c) % kBoundaryChars.size()];
  if (boundary.empty()) boundary = "b";
  if (boundary.back() == ' ') boundary.back() = 'b';
  const std::string eol = choices.ConsumeBool() ? "\r\n" : "\n";
  const std::string delimiter = "--" + boundary;
  auto padding = [&] { return std::string(choices.ConsumeIntegralInRange(0, 2), choices.ConsumeBool() ? ' ' : '\t'); };

  std::string body = choices.ConsumeRandomLengthString(32);  // the preamble
  const bool preamble = !body.empty();
  std::vector<std::size_t> delimiters;  // where each "\n--boundary" of the form starts
  if (preamble) body += eol;
  auto open_delimiter = [&] {
    if (!body.empty()) delimiters.push_back(body.size() - 1);
    body += delimiter;
  };

  std::vector<Part> parts(choices.ConsumeIntegralInRange<std::size_t>(0, kMaxParts + 1));
  for (Part& part : parts) {
    part.name = one_line(choices.ConsumeRandomLengthString(16));
    if (part.name.empty()) part.name = "f";
    part.filename = one_line(choices.ConsumeRandomLengthString(16));
    part.content_type = header_value(choices.ConsumeRandomLengthString(16));
    part.body = choices.ConsumeRandomLengthString(64);

    open_delimiter();
    body += padding() + eol;
    std::string disposition = choices.ConsumeBool() ? "Content-Disposition" : "content-disposition";
    body += disposition + ": form-data; name=" + in_quotes(part.name);
    if (!part.filename.empty()) body += "; filename=" + in_quotes(part.filename);
    body += eol;
    if (!part.content_type.empty()) body += "Content-Type: " + part.content_type + eol;
    if (choices.ConsumeBool()) body += "Content-Transfer-Encoding: binary" + eol;
    body += eol + part.body + eol;
  }
  open_delimiter();
  body += "--" + padding() + eol + choices.ConsumeRandomLengthString(16);

  // Content that holds the delimiter, or ends in the CR the reader takes as
  // the line end's, cannot be written: the form is read differently.
  std::vector<std::size_t> found;
  for (std::size_t at = body.find("\n" + delimiter); at != std::string::npos; at = body.find("\n" + delimiter, at + 1))
    found.push_back(at);
  if (found != delimiters || (preamble && body.starts_with(delimiter))) return;
  for (const Part& part : parts)
    if (eol == "\n" && part.body.ends_with('\r')) return;

  std::string content_type = "multipart/form-data; boundary=" + in_quotes(boundary);
  std::vector<FormPart> read;
  try {
    read = parse_multipart(content_type, body);
  } catch (const BadRequest& refused) {
    if (parts.size() > kMaxParts && std::string_view(refused.what()) == "multipart 分段过多") return;
    fault("a well-formed form refused:", std::string(refused.what()) + "\n" + content_type + "\n" + body);
  }
  if (parts.size() > kMaxParts) fault("more parts read than allowed");
  if (read.size() != parts.size()) fault("another number of parts read");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    const FormPart& r = read[i];
    if (r.name != p.name || r.filename != p.filename || r.content_type != p.content_type || r.body != p.body)
      fault("a part read as another:", p.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read_as_request(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider choices(data, size);
  write_as_form(choices);
  return 0;
}
