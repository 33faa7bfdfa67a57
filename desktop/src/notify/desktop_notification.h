#pragma once
// System notifications through the session bus service
// org.freedesktop.Notifications.
#include <string_view>

#include "core/result.h"

namespace orvik {

// Shows one notification. A failure carries the bus's own error text
// unchanged (no bus, no notification service, the service refused).
Status show_desktop_notification(std::string_view app_name, std::string_view title, std::string_view body);

}  // namespace orvik
