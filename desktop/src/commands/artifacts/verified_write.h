#pragma once
// Writing downloaded bytes (an artifact, a file the page hands over) to the
// user's chosen file so that nothing the user had is lost: an artifact's
// digest is checked first, one save of a target runs at a time, the bytes reach the target only by a rename of a
// flushed temporary file, and a file already there is kept under a backup name until the new one has been read back
// identical.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/artifacts/file_ops.h"
#include "core/result.h"

namespace orvik::artifacts {

// Trimmed and lower-cased 64-digit hexadecimal digest, or the INTEGRITY text.
Result<std::string> check_sha256_hex(std::string_view text);

// Bytes with the SHA-256 taken while they arrived, so they are not hashed
// a second time.
struct HashedBytes {
  std::string_view bytes;
  std::string sha256;
};

// The permission bits of the written file.
enum class FileMode {
  // What the umask gives a new file; a replaced regular file's own bits.
  Kept,
  // 0600, whatever was there before.
  OwnerOnly,
};

// The bytes written to the chosen file by the rules above, without a digest
// to check them against: {bytes_written, saved_sha256}, or an IO text.
Result<nlohmann::json> write_file_verified(const std::filesystem::path& target, const HashedBytes& bytes, FileMode mode,
                                           FileOps& ops = system_file_ops());

// {bytes_written, expected_sha256, path, result: "saved", saved_sha256,
// verified_against: label}, or an INTEGRITY or IO text.
Result<nlohmann::json> save_artifact_file(const std::filesystem::path& target, std::string_view bytes,
                                          std::string_view expected, std::string_view label,
                                          FileOps& ops = system_file_ops());

Result<nlohmann::json> save_artifact_file(const std::filesystem::path& target, const HashedBytes& bytes,
                                          std::string_view expected, std::string_view label,
                                          FileOps& ops = system_file_ops());

}  // namespace orvik::artifacts
