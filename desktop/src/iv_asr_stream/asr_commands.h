#pragma once
// The speech-recognition stream's command group: start, audio, stop, close.
#include <vector>

#include "commands/command.h"

namespace orvik {

std::vector<CommandSpec> asr_stream_commands();

}  // namespace orvik
