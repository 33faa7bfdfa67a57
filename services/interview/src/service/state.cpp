#include "service/state.h"

namespace orvik::interview {

std::shared_ptr<Places::Slot> Places::take() {
  if (left_.fetch_sub(1) <= 0) {
    left_.fetch_add(1);
    return nullptr;
  }
  return std::make_shared<Slot>(this);
}

ServiceState::ServiceState(const ServiceOptions& options, Limits chosen)
    : limits(chosen),
      guard(options.key),
      turn_streams(limits.turn_streams),
      clip_jobs(limits.clip_jobs),
      speech_sockets(limits.speech_sockets),
      sessions(options.max_sessions, options.session_idle),
      board(Board::Options{options.board_step, 64, [] { return Board::Clock::now(); }}),
      work(limits.recognizers + 1),
      recognizers(RecognizerPool::create(SpeechModel{}, limits.recognizers, work.get_executor())) {}

ServiceState::~ServiceState() {
  // What is still queued is dropped: its clients are gone with the server.
  work.stop();
  work.join();
}

}  // namespace orvik::interview
