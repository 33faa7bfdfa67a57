/*
 * Reads environment variables as checked UTF-8 copies; xdg_base builds on that, so an undecodable
 * value falls through to the next choice.
 */
#include "core/env.h"

#include <cstdlib>

#include "core/utf8.h"

namespace orvik {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> xdg_base(const char* variable, const char* fallback) {
  if (auto value = env_text(variable); value && !value->empty() && value->front() == '/') return *value;
  // `fallback` must be relative: joining an absolute path would discard HOME.
  if (auto home = env_text("HOME"); home && !home->empty()) return std::filesystem::path(*home) / fallback;
  return std::nullopt;
}

}  // namespace orvik
