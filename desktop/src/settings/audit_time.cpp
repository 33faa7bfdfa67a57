/*
 * Turns a clock reading into the audit log's time text.
 */
#include "settings/audit_time.h"

#include <cstdio>

namespace orvik {

std::string audit_timestamp(std::chrono::system_clock::time_point at) {
  // Without this, -1500 ms would print as "-1.-500Z".
  if (at < std::chrono::system_clock::time_point{}) return "";
  long long millis = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  char text[32];
  // 12005 ms gives "12.005Z".
  std::snprintf(text, sizeof text, "%lld.%03lldZ", millis / 1000, millis % 1000);
  return text;
}

}  // namespace orvik
