#pragma once
// The page's files, built into the executable Brotli-compressed. The table
// is generated at build time (embed/embed_assets.cpp) from the page's build
// output; each executable links its own table.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvik::shell {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html"
  std::string_view mime_type;
  const unsigned char* data;  // Brotli stream; files with equal bytes share one
  std::size_t compressed_size;
  std::size_t size;  // decoded size
};

std::span<const EmbeddedAsset> embedded_assets();

// The application icon (PNG bytes, not compressed); empty when the build had none.
std::span<const unsigned char> embedded_icon_png();

const EmbeddedAsset* find_asset(std::string_view path);

// The decoded bytes, or nothing when the stored stream is damaged.
std::optional<std::string> decode_asset(const EmbeddedAsset& asset);

}  // namespace orvik::shell
