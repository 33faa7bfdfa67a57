#include "core/json_write.h"

namespace orvik {

Result<std::string> pretty_json_text(const nlohmann::ordered_json& value) {
  try {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::ordered_json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace orvik
