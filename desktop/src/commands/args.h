#pragma once
// Taking a command's named arguments out of the page's argument object.
// A failed argument throws InvalidArgs; the dispatcher turns it into the
// "invalid args" rejection, so the first bad argument stops the call.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvik {

class InvalidArgs : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  // `object` is the call's argument value; null when the call carried raw
  // bytes instead of JSON. `unreadable` names the arguments whose value held
  // a lone UTF-16 surrogate: each is refused when it is taken.
  Args(std::string command, std::optional<nlohmann::json> object, std::vector<std::string> unreadable = {});

  std::string string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;
  std::optional<bool> optional_bool(std::string_view key) const;
  std::uint64_t integer(std::string_view key) const;
  std::optional<std::uint64_t> optional_integer(std::string_view key) const;
  nlohmann::json any_json(std::string_view key) const;
  std::optional<nlohmann::json> optional_json(std::string_view key) const;
  std::optional<std::vector<std::string>> optional_string_list(std::string_view key) const;

  const std::string& command() const { return command_; }

 private:
  // The value under `key`; nullptr for a missing key when `required` is false.
  const nlohmann::json* lookup(std::string_view key, bool required) const;
  [[noreturn]] void reject(std::string_view key, const std::string& reason) const;

  std::string command_;
  std::optional<nlohmann::json> object_;
  std::vector<std::string> unreadable_;
};

// Why an argument whose value held a lone UTF-16 surrogate is refused.
inline constexpr std::string_view kLoneSurrogateReason = "invalid value: string with a lone UTF-16 surrogate";

// "invalid type: integer `5`, expected a string": the reader's description of
// a value that does not have the expected type.
std::string type_mismatch(const nlohmann::json& value, std::string_view expected);

}  // namespace orvik
