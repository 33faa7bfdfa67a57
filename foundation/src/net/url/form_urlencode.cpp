/*
 * Writes name=value pairs joined by "&", percent-encoding names and values straight into one
 * output string; no pairs give an empty string.
 */
#include "net/url/percent_encode.h"
#include "net/url/url.h"

namespace orvik::url {

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // An empty name and value still add "=", so `out` is empty only before the first pair.
    if (!out.empty()) out += '&';
    percent_encode_into(out, name, EncodeSet::FormUrlencoded, true);
    out += '=';
    percent_encode_into(out, value, EncodeSet::FormUrlencoded, true);
  }
  return out;
}

}  // namespace orvik::url
