/*
 * Looks up variables of this process and edits a separate list of entries meant for a child;
 * changing that list leaves this process's own environment as it is.
 */
#include "core/env.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "core/utf8.h"

namespace orvik {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> xdg_base(const char* variable, const char* fallback) {
  // A relative or empty value falls through to HOME, just as an unset one does.
  if (auto value = env_text(variable); value && !value->empty() && value->front() == '/') return *value;
  if (auto home = env_text("HOME"); home && !home->empty()) return std::filesystem::path(*home) / fallback;
  return std::nullopt;
}

ChildEnvironment ChildEnvironment::current() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return ChildEnvironment(std::move(entries));
}

ChildEnvironment& ChildEnvironment::set(std::string_view name, std::string_view value) {
  // Removing first keeps the name from standing twice in the list.
  unset(name);
  entries_.push_back(std::string(name) + "=" + std::string(value));
  return *this;
}

ChildEnvironment& ChildEnvironment::unset(std::string_view name) {
  std::erase_if(entries_, [&](const std::string& entry) {
    // The "=" must follow at once: "PATH" matches "PATH=/bin" but not "PATHEXT=x". The size check
    // keeps the index inside the entry.
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
  });
  return *this;
}

}  // namespace orvik
