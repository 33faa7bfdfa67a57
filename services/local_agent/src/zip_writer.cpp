/*
 * Builds a zip archive in memory. One pass appends each entry's header, name and bytes to the
 * output, while a second string collects the matching directory records; the directory and the end
 * record follow last. With no entries only the 22-byte end record remains.
 */
#include "local_agent/zip_writer.h"

#include <cstdint>

#include <zlib.h>

namespace orvik::agent {

namespace {

void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

// The low half goes first, as zip numbers are little-endian: 0x04034b50 is written as the bytes 50
// 4B 03 04.
void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

// 1980-01-01 00:00, so the same content gives the same archive.
constexpr std::uint16_t kDosTime = 0;
// Years since 1980 from bit 9, the month from bit 5 and the day below: 0, 1 and 1 give 33.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr std::uint16_t kUtf8Names = 1 << 11;

}  // namespace

std::string zip_archive(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    auto crc =
        static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(entry.bytes.data()),
                                         static_cast<uInt>(entry.bytes.size())));
    auto size = static_cast<std::uint32_t>(entry.bytes.size());
    // Taken before the header is appended, so the directory record points at the header's first
    // byte; 0 for the first entry.
    auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 10);  // version needed
    put16(out, kUtf8Names);
    put16(out, 0);  // stored
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    // Compressed and uncompressed size, equal because the bytes are stored as they are.
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint16_t>(entry.name.size()));
    put16(out, 0);
    out += entry.name;
    out += entry.bytes;

    put32(directory, 0x02014b50);
    put16(directory, 20);  // made by
    put16(directory, 10);
    put16(directory, kUtf8Names);
    put16(directory, 0);
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<std::uint16_t>(entry.name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += entry.name;
  }
  auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // Entries on this disk and entries in total, the same in an archive of one part.
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

}  // namespace orvik::agent
