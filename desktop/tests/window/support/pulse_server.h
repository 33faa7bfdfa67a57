#pragma once
// A PulseAudio server of the test's own, so the web view's microphone hears
// a recording: the console's default source is the monitor of a null sink
// that `say` plays a WAV into at its own pace (remapped, as the web view
// offers no monitor source as a microphone), and its default sink is a
// second null sink, so what the console plays never reaches its microphone.
// The server lives in a temporary folder and answers only on its socket
// there; hand `address()` to the console as PULSE_SERVER. Without a
// microphone it has the speaker alone, as a machine with no microphone
// plugged in.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/child_process.h"
#include "support/temp_dir.h"

namespace orvik::test {

enum class Microphone { Recording, None };

class PulseServer {
 public:
  // started and answering, else throws with its log
  explicit PulseServer(Microphone microphone = Microphone::Recording);
  ~PulseServer() = default;  // SIGKILL to its group, reaped
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  std::string address() const;
  // Plays the WAV into the microphone (Microphone::Recording); returns once
  // it has been played.
  void say(const std::filesystem::path& wav);
  // How many recordings clients hold open now (the server's own remapping
  // of the microphone not counted): 0 once the console let the microphone go.
  std::size_t recordings();
  // How many streams clients are playing into the speaker now (corked ones not
  // counted): 0 once the console stopped sounding, silence included.
  std::size_t playbacks();

 private:
  std::string log() const;

  TempDir folder_{"orvik-pulse"};
  std::optional<ChildProcess> server_;
};

}  // namespace orvik::test
