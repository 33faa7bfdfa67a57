#pragma once
// Reading back a state the service kept: every member checked as it is
// read, as from any file, since the file may be torn or someone else's.
// Each reader throws NotKept for a member missing or of another shape.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvik::interview::kept {

using Json = nlohmann::ordered_json;

struct NotKept : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const Json& member(const Json& object, const char* key);
// A text of at most `max_chars` characters: the value itself, or its member `key`.
std::string text_value(const Json& value, std::size_t max_chars, const char* what);
std::string text(const Json& object, const char* key, std::size_t max_chars);
// A list of at most `most` such texts.
std::vector<std::string> texts(const Json& object, const char* key, std::size_t most, std::size_t max_chars);
// A whole number from 0 to `most`.
long long count(const Json& object, const char* key, long long most);
bool flag(const Json& object, const char* key);
// A list of at most `most` items.
const Json& list(const Json& object, const char* key, std::size_t most);

// A text that is one of `allowed`.
template <class Allowed>
std::string one_of(const Json& object, const char* key, const Allowed& allowed) {
  std::string value = text(object, key, 64);
  for (std::string_view word : allowed)
    if (word == value) return value;
  throw NotKept(std::string(key) + " is unknown");
}

}  // namespace orvik::interview::kept
