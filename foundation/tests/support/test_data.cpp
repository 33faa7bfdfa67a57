/*
 * Locates the test data and loads its JSON, first rewriting the text so that escapes UTF-8 cannot
 * hold do not make the parser fail.
 */
#include "support/test_data.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvik::test {

namespace {

// "\uXXXX" at `pos` as a number, or -1.
long escape_at(const std::string& text, std::size_t pos) {
  // The bounds check lets callers probe past the end, as the look at i + 6 below may do.
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  return std::strtol(text.substr(pos + 2, 4).c_str(), nullptr, 16);
}

bool is_high(long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(long u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
      out.append(text, i, 2);  // an escaped backslash must not start a "\u"
      ++i;
      continue;
    }
    long unit = escape_at(text, i);
    if (is_high(unit) && is_low(escape_at(text, i + 6))) {
      out.append(text, i, 12);
      i += 11;
    } else if (is_high(unit) || is_low(unit)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::filesystem::path source_dir() {
  // The environment wins so a moved checkout can still be pointed at.
  const char* dir = std::getenv("ORVIK_SOURCE_DIR");
  // An empty variable counts as unset.
  if (dir && *dir) return dir;
  return ORVIK_SOURCE_TREE;
}

std::filesystem::path conformance_dir() { return source_dir() / "foundation" / "tests" / "fixtures" / "url" / "wpt"; }

nlohmann::json read_json_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  // The rewrite works on the raw text because nlohmann's parser rejects a lone surrogate escape.
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

}  // namespace orvik::test
