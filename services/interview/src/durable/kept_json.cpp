#include "durable/kept_json.h"

#include "core/utf8.h"

namespace orvik::interview::kept {

const Json& member(const Json& object, const char* key) {
  if (!object.is_object()) throw NotKept("not an object");
  auto it = object.find(key);
  if (it == object.end()) throw NotKept(std::string("no ") + key);
  return *it;
}

std::string text_value(const Json& value, std::size_t max_chars, const char* what) {
  if (!value.is_string()) throw NotKept(std::string(what) + " is no text");
  std::string out = value.get<std::string>();
  if (!is_valid_utf8(out) || utf8_length(out) > max_chars) throw NotKept(std::string(what) + " is too long");
  return out;
}

std::string text(const Json& object, const char* key, std::size_t max_chars) {
  return text_value(member(object, key), max_chars, key);
}

std::vector<std::string> texts(const Json& object, const char* key, std::size_t most, std::size_t max_chars) {
  std::vector<std::string> out;
  for (const Json& item : list(object, key, most)) out.push_back(text_value(item, max_chars, key));
  return out;
}

long long count(const Json& object, const char* key, long long most) {
  const Json& value = member(object, key);
  if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > most)
    throw NotKept(std::string(key) + " is out of range");
  return value.get<long long>();
}

bool flag(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) throw NotKept(std::string(key) + " is no boolean");
  return value.get<bool>();
}

const Json& list(const Json& object, const char* key, std::size_t most) {
  const Json& value = member(object, key);
  if (!value.is_array() || value.size() > most) throw NotKept(std::string(key) + " is no list of its size");
  return value;
}

}  // namespace orvik::interview::kept
