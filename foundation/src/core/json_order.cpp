/*
 * Rebuilds a JSON tree in the other nlohmann type, recursing once per nesting level and using up
 * the value it is given. Objects and arrays are remade member by member, while strings give up
 * their buffers.
 */
#include "core/json_order.h"

#include <utility>

namespace orvik {

nlohmann::ordered_json to_ordered_json(nlohmann::json&& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      // The keys are unique already: appended without the ordered map's
      // search for each one.
      auto& members = out.get_ref<nlohmann::ordered_json::object_t&>();
      members.reserve(value.size());
      // Iteration runs in ascending key order, and appending keeps it. Keys are copied, as the
      // source map holds them const.
      for (auto member = value.begin(); member != value.end(); ++member)
        members.Container::emplace_back(member.key(), to_ordered_json(std::move(*member)));
      return out;
    }
    case nlohmann::json::value_t::array: {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      out.get_ref<nlohmann::ordered_json::array_t&>().reserve(value.size());
      for (nlohmann::json& element : value) out.push_back(to_ordered_json(std::move(element)));
      return out;
    }
    case nlohmann::json::value_t::string: return std::move(value.get_ref<std::string&>());
    // Numbers, booleans and null land here, converted by the library.
    default: return value;
  }
}

}  // namespace orvik
