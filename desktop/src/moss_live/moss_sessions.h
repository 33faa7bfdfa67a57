#pragma once
// The registry of the realtime speech sessions, with its accessor.
#include <memory>

#include "speech_ws/session_registry.h"

namespace orvik {

class App;

struct MossSessionRegistry : speech::SessionRegistry {};

std::shared_ptr<MossSessionRegistry> moss_sessions(App& app);

}  // namespace orvik
