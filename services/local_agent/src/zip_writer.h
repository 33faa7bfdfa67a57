#pragma once
// A zip archive of stored (uncompressed) entries, enough for an Office
// document. Entry names are the caller's, never outside input.
#include <string>
#include <utility>
#include <vector>

namespace orvik::agent {

struct ZipEntry {
  std::string name;
  std::string bytes;
};

std::string zip_archive(const std::vector<ZipEntry>& entries);

}  // namespace orvik::agent
