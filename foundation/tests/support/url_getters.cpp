/*
 * Reads the URL's getters into a table and reports those that differ from the expected record.
 */
#include "support/url_getters.h"

#include <utility>

namespace orvik::test {

std::string getter_differences(const url::Url& url, const nlohmann::json& expected) {
  const std::pair<const char*, std::string> actual[] = {
      {"href", url.href()},         {"origin", url.origin()},     {"protocol", url.protocol()},
      {"username", url.username()}, {"password", url.password()}, {"host", url.host()},
      {"hostname", url.hostname()}, {"port", url.port()},         {"pathname", url.pathname()},
      {"search", url.search()},     {"hash", url.hash()},
  };
  std::string diff;
  for (const auto& [key, value] : actual) {
    // A key the record leaves out is not compared; a key present with a value that is not a string
    // throws from get.
    if (!expected.contains(key)) continue;
    const auto want = expected[key].get<std::string>();
    // Values are dumped as JSON so that quotes and control characters show, for example: port: got
    // "" want "80";
    if (want != value)
      diff += std::string(" ") + key + ": got " + nlohmann::json(value).dump() + " want " +
              nlohmann::json(want).dump() + ";";
  }
  return diff;
}

}  // namespace orvik::test
