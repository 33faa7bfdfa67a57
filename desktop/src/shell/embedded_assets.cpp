/*
 * Finds an embedded file by its exact path in a linear scan and unpacks its Brotli stream in one
 * call.
 */
#include "shell/embedded_assets.h"

#include <brotli/decode.h>

namespace orvik::shell {

const EmbeddedAsset* find_asset(std::string_view path) {
  for (const EmbeddedAsset& asset : embedded_assets())
    if (asset.path == path) return &asset;
  return nullptr;
}

std::optional<std::string> decode_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  size_t decoded = out.size();
  auto* target = reinterpret_cast<uint8_t*>(out.data());
  // `decoded` goes in as the buffer's capacity and comes back as the bytes written, so a stream
  // shorter than its recorded size is refused too.
  if (BrotliDecoderDecompress(asset.compressed_size, asset.data, &decoded, target) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != asset.size)
    return std::nullopt;
  return out;
}

}  // namespace orvik::shell
