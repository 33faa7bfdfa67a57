#include "service/state.h"

#include <cstdio>

namespace orvik::interview {

namespace {

void log_line(const std::string& line) { std::fprintf(stderr, "orvik-interview-service: %s\n", line.c_str()); }

// What the folder keeps, read back: the interviews and the board's
// projects; a file that holds nothing of this service is left as it is,
// with one line.
void read_back(const StateFolder& folder, SessionStore& sessions, Board& board) {
  std::vector<KeptSession> kept;
  std::vector<std::pair<std::string, std::string>> projects;
  for (const std::string& name : folder.names()) {
    const std::string path = (folder.path() / name).string();
    const bool session = is_session_file_name(name);
    if (!session && !Board::is_project_file_name(name)) {
      log_line("skipped " + path + ": no file of this service");
      continue;
    }
    Result<std::string> text = folder.read(name, session ? kSessionFileCap : Board::kFileCap);
    if (!text) {
      log_line("skipped " + path + ": " + text.error());
    } else if (!session) {
      projects.emplace_back(name, std::move(text).value());
    } else if (Result<KeptSession> one = read_session_file(name, *text)) {
      kept.push_back(std::move(one).value());
    } else {
      log_line("skipped " + path + ": " + one.error());
    }
  }
  sessions.restore(std::move(kept), log_line);
  board.restore(folder.path(), projects, log_line);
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
      writer(std::make_unique<FolderWriter>(folder, log_line)),
      sessions(options.max_sessions, options.session_idle, writer.get()),
      board(Board::Options{options.board_step, 64, [] { return Board::Clock::now(); }}, writer.get()),
      work(limits.recognizers + 1),
      recognizers(RecognizerPool::create(SpeechModel{}, limits.recognizers, work.get_executor())) {
  read_back(*folder, sessions, board);
}

ServiceState::~ServiceState() {
  // What is still queued is dropped: its clients are gone with the server.
  work.stop();
  work.join();
}

}  // namespace orvik::interview
