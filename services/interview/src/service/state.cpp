#include "service/state.h"

#include <cstdio>

namespace orvik::interview {

namespace {

void log_line(const std::string& line) { std::fprintf(stderr, "orvik-interview-service: %s\n", line.c_str()); }

// What the folder keeps, read back: a file that holds nothing of this
// service is left as it is, with one line.
std::vector<KeptSession> kept_sessions(const StateFolder& folder) {
  std::vector<KeptSession> kept;
  for (const std::string& name : folder.names()) {
    const std::string path = (folder.path() / name).string();
    if (!is_session_file_name(name)) {
      log_line("skipped " + path + ": no file of this service");
      continue;
    }
    Result<KeptSession> one = [&]() -> Result<KeptSession> {
      Result<std::string> text = folder.read(name, kSessionFileCap);
      if (!text) return std::move(text).take_error();
      return read_session_file(name, *text);
    }();
    if (one) {
      kept.push_back(std::move(one).value());
    } else {
      log_line("skipped " + path + ": " + one.error());
    }
  }
  return kept;
}

}  // namespace

std::shared_ptr<Places::Slot> Places::take() {
  if (left_.fetch_sub(1) <= 0) {
    left_.fetch_add(1);
    return nullptr;
  }
  return std::make_shared<Slot>(this);
}

ServiceState::ServiceState(const ServiceOptions& options, std::shared_ptr<StateFolder> folder, Limits chosen)
    : limits(chosen),
      guard(options.key),
      turn_streams(limits.turn_streams),
      clip_jobs(limits.clip_jobs),
      speech_sockets(limits.speech_sockets),
      writer(folder ? std::make_unique<FolderWriter>(folder, log_line) : nullptr),
      sessions(options.max_sessions, options.session_idle, writer.get()),
      board(Board::Options{options.board_step, 64, [] { return Board::Clock::now(); }}),
      work(limits.recognizers + 1),
      recognizers(RecognizerPool::create(SpeechModel{}, limits.recognizers, work.get_executor())) {
  if (folder) sessions.restore(kept_sessions(*folder), log_line);
}

ServiceState::~ServiceState() {
  // What is still queued is dropped: its clients are gone with the server.
  work.stop();
  work.join();
}

}  // namespace orvik::interview
