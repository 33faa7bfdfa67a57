// Build step: compresses every file of the page's build output with Brotli
// and writes a C++ source holding the asset table, with the content type per
// path. Files with equal bytes are stored once. The compressed streams go to
// files beside the source and are pulled in with .incbin, which keeps large
// WebAssembly files out of the compiler's way.
//
//   embed_assets OUTPUT.cpp SYMBOL_PREFIX DIST_DIR ICON_PNG
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/mime_type.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes only when the bytes differ, so unchanged inputs rebuild nothing.
void write_if_changed(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  if (fs::exists(path, ec) && read_file(path) == bytes) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string compress(const std::string& bytes) {
  // Best quality for the small files; large ones (WebAssembly, models) at a
  // level that keeps the build quick.
  int quality = bytes.size() > (1u << 20) ? 9 : BROTLI_MAX_QUALITY;
  size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli failed");
  out.resize(size);
  return out;
}

uint64_t fnv1a(const std::string& bytes, uint64_t hash = 1469598103934665603ull) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

struct Blob {
  std::string symbol;
  fs::path file;
  size_t compressed_size;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: embed_assets OUTPUT.cpp SYMBOL_PREFIX DIST_DIR ICON_PNG\n", stderr);
    return 2;
  }
  try {
    fs::path output = argv[1];
    std::string prefix = argv[2];
    fs::path dist = argv[3];
    fs::path icon = argv[4];
    if (!fs::is_directory(dist)) throw std::runtime_error("page build output not found: " + dist.string());

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    // Equal files share one stored stream; the streams compress in parallel.
    struct Entry {
      std::string url_path;
      size_t blob;
      size_t size;
    };
    std::map<std::string, size_t> blob_of_bytes;  // raw bytes -> blob index
    std::vector<const std::string*> unique;
    std::vector<Entry> entries;
    for (const fs::path& file : files) {
      std::string bytes = read_file(file);
      size_t size = bytes.size();
      auto [it, fresh] = blob_of_bytes.try_emplace(std::move(bytes), unique.size());
      if (fresh) unique.push_back(&it->first);
      entries.push_back({"/" + fs::relative(file, dist).generic_string(), it->second, size});
    }
    std::vector<std::future<std::string>> packing;
    for (const std::string* bytes : unique)
      packing.push_back(std::async(std::launch::async, compress, std::cref(*bytes)));

    std::vector<Blob> blobs;
    uint64_t digest = 1469598103934665603ull;
    for (size_t i = 0; i < packing.size(); ++i) {
      std::string packed = packing[i].get();
      Blob blob{prefix + "_blob_" + std::to_string(i),
                output.parent_path() / (output.stem().string() + "_" + std::to_string(i) + ".br"), packed.size()};
      write_if_changed(blob.file, packed);
      digest = fnv1a(packed, digest);
      blobs.push_back(blob);
    }
    std::ostringstream table;
    for (const Entry& entry : entries) {
      const Blob& blob = blobs[entry.blob];
      table << "    {" << cpp_string(entry.url_path) << ", " << cpp_string(orvik::shell::mime_type_for(entry.url_path))
            << ", " << blob.symbol << ", " << blob.compressed_size << "u, " << entry.size << "u},\n";
      digest = fnv1a(entry.url_path, digest);
    }
    std::string icon_bytes = read_file(icon);
    fs::path icon_copy = output.parent_path() / (output.stem().string() + "_icon.png");
    write_if_changed(icon_copy, icon_bytes);
    digest = fnv1a(icon_bytes, digest);

    std::ostringstream src;
    src << "// Generated by embed_assets from " << dist.generic_string() << "; do not edit.\n"
        << "// content digest " << std::hex << digest << std::dec << "\n"
        << "#include \"shell/embedded_assets.h\"\n\n";
    auto emit_incbin = [&src](const std::string& symbol, const fs::path& file) {
      src << "__asm__(\".section .rodata\\n.balign 16\\n.local " << symbol << "\\n"
          << symbol << ":\\n.incbin \\\"" << file.string() << "\\\"\\n.byte 0\\n.previous\\n\");\n"
          << "extern \"C\" const unsigned char " << symbol << "[];\n";
    };
    for (const Blob& blob : blobs) emit_incbin(blob.symbol, blob.file);
    emit_incbin(prefix + "_icon", icon_copy);
    src << "\nnamespace orvik::shell {\n\nnamespace {\nconst EmbeddedAsset kAssets[] = {\n"
        << table.str() << "    {\"\", \"\", nullptr, 0u, 0u},\n};\n}  // namespace\n\n"
        << "std::span<const EmbeddedAsset> embedded_assets() { return {kAssets, " << files.size() << "u}; }\n\n"
        << "std::span<const unsigned char> embedded_icon_png() { return {" << prefix << "_icon, " << icon_bytes.size()
        << "u}; }\n\n}  // namespace orvik::shell\n";
    write_if_changed(output, src.str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "embed_assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
