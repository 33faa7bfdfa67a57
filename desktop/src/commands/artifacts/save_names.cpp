/*
 * Builds the names of a save's side files from the target's name, a tag and the folder's name
 * limit. Temporary and backup names share one helper and differ in their suffix; the lock name
 * depends on the target text alone, so saves of the same text meet at one lock file.
 */
#include "commands/artifacts/save_names.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "core/sha256.h"
#include "core/utf8.h"

namespace orvik::artifacts {

namespace {

std::atomic<unsigned long long> tag_counter{0};

// "." + name + suffix, the name shortened so that the whole fits `name_max`.
std::string side_name(std::string_view file_name, std::string_view suffix, std::size_t name_max) {
  std::size_t fixed = 1 + suffix.size();
  // The suffix, tag included, is kept whole and the target's name gives way: with a limit of 255
  // and a 31-byte tag, the temporary suffix takes 48 bytes, fixed is 49 and 206 bytes remain.
  std::size_t room = name_max > fixed ? name_max - fixed : 0;
  std::string out = ".";
  out += utf8_prefix_bytes(file_name, room);
  out += suffix;
  return out;
}

}  // namespace

std::string unique_tag() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  long long nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (nanos < 0) nanos = 0;
  // Keeps tags apart within the process even when two calls read the same clock value; the pid
  // does so between running processes.
  unsigned long long count = tag_counter.fetch_add(1);
  return std::to_string(nanos) + "-" + std::to_string(count) + "-" + std::to_string(::getpid());
}

std::string lock_file_name(std::string_view target_text) {
  return ".orvik-save-lock-" + sha256_hex(target_text).substr(0, 16);
}

std::string temp_file_name(std::string_view file_name, std::string_view tag, std::size_t name_max) {
  return side_name(file_name, ".orvik-partial-w-" + std::string(tag), name_max);
}

std::string backup_file_name(std::string_view file_name, std::string_view tag, std::size_t name_max) {
  return side_name(file_name, ".orvik-partial-bak-" + std::string(tag), name_max);
}

}  // namespace orvik::artifacts
