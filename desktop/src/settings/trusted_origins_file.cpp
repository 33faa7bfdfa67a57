/*
 * Turns the trusted origins text into entries, one per kept line.
 */
#include "settings/trusted_origins_file.h"

#include "core/text_lines.h"
#include "core/utf8.h"

namespace orvik {

std::vector<std::string> parse_trusted_origins(std::string_view text) {
  std::vector<std::string> origins;
  for (std::string_view line : split_lines(text)) {
    std::string_view kept = trim(line);
    // Tested after trimming, so an indented "#" line is dropped too.
    if (kept.empty() || kept.front() == '#') continue;
    origins.emplace_back(kept);
  }
  return origins;
}

}  // namespace orvik
