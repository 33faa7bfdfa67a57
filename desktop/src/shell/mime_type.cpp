/*
 * Looks the path's last extension up in a fixed table, ignoring ASCII case, and falls back to
 * application/octet-stream when there is no extension or no entry for it.
 */
#include "shell/mime_type.h"

#include <array>
#include <utility>

namespace orvik::shell {

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".html", "text/html"},        {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},
      {".json", "application/json"}, {".map", "application/json"},
      {".wasm", "application/wasm"}, {".onnx", "application/octet-stream"},
      {".vrm", "model/gltf-binary"}, {".glb", "model/gltf-binary"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".webp", "image/webp"},
      {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},         {".txt", "text/plain"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name: in "/v1.2/readme" the dot is at 3 and
  // the slash at 5, so the file has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string_view ext = path.substr(dot);
  for (const auto& [suffix, type] : kTypes) {
    if (ext.size() != suffix.size()) continue;
    bool same = true;
    for (size_t i = 0; i < ext.size() && same; ++i) {
      char c = ext[i];
      // Only the path's letters are lowered, so ".PNG" finds ".png"; a suffix written with
      // capitals in the table would never match.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == suffix[i];
    }
    if (same) return type;
  }
  return "application/octet-stream";
}

}  // namespace orvik::shell
