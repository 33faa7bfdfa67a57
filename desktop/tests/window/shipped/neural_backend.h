#pragma once
// What the backend's neural view sends the window tests: a live snapshot of
// three nodes and two edges (commander, agent, tool of project "p-1" in
// workspace "ws-window"), and V3 signals as the event stream carries them.
#include <string>

#include <nlohmann/json.hpp>

namespace orvik::test {

nlohmann::json neural_snapshot();

// One V3 signal event of `tenant`, its id the sequence number, its summary
// "窗口事件 {seq}", stamped now so the page draws it as it happens.
std::string neural_signal_event(int seq, const char* kind, const char* source, const char* target,
                                const char* tenant = "default");

}  // namespace orvik::test
