/*
 * Reads and writes whole files in binary mode, so line endings pass through unchanged, and builds
 * repeated text.
 */
#include "support/text_files.h"

#include <fstream>
#include <sstream>

namespace orvik::test {

std::string repeat_text(const std::string& text, int times) {
  std::string out;
  // Zero or a negative count gives an empty string.
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  // An unopened stream adds nothing, so a missing file and an empty one look the same.
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace orvik::test
