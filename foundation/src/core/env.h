#pragma once
// This process's environment, and the environment it hands a child.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// The value of an environment variable; nothing when it is unset or does not
// hold valid UTF-8 (such a value counts as unset).
std::optional<std::string> env_text(const char* name);

// The XDG base folder named by `variable` (used only when absolute), else
// HOME joined with `fallback`; nothing when neither is set.
std::optional<std::filesystem::path> xdg_base(const char* variable, const char* fallback);

// A child's environment: "NAME=value" entries in their order.
class ChildEnvironment {
 public:
  // This process's own.
  static ChildEnvironment current();
  explicit ChildEnvironment(std::vector<std::string> entries = {}) : entries_(std::move(entries)) {}

  // `name` with `value`, after every other entry, in place of any it had.
  ChildEnvironment& set(std::string_view name, std::string_view value);
  // Without `name`.
  ChildEnvironment& unset(std::string_view name);

  const std::vector<std::string>& entries() const& { return entries_; }
  std::vector<std::string> entries() && { return std::move(entries_); }

 private:
  std::vector<std::string> entries_;
};

}  // namespace orvik
