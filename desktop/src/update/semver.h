#pragma once
// Semantic versions as release manifests and signatures name them.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers after "-"
  std::vector<std::string> build;  // dot-separated identifiers after "+"

  // Nothing unless `text` is exactly major.minor.patch[-pre][+build].
  static std::optional<SemVer> parse(std::string_view text);

  // Major, minor, patch; then a release above its pre-releases; then the
  // build part (none below any).
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

// The text with every leading "v" dropped.
std::string_view strip_leading_v(std::string_view text);

}  // namespace orvik
