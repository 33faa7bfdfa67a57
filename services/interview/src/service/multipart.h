#pragma once
// multipart/form-data bodies as recorders and the console send them: lines
// may end in CR LF or in a bare LF.
#include <string>
#include <string_view>
#include <vector>

namespace orvik::interview {

struct FormPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string_view body;  // into the parsed body
};

// The parts, or BadRequest (guard.h) saying what is wrong with the body.
std::vector<FormPart> parse_multipart(std::string_view content_type, std::string_view body);

}  // namespace orvik::interview
