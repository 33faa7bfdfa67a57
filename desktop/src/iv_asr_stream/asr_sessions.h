#pragma once
// The registry of the speech-recognition streams, with its accessor.
#include <memory>

#include "speech_ws/session_registry.h"

namespace orvik {

class App;

struct AsrSessionRegistry : speech::SessionRegistry {};

std::shared_ptr<AsrSessionRegistry> asr_sessions(App& app);

}  // namespace orvik
