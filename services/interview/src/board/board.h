#pragma once
// The task board: projects started from an interview's plan and carried out
// by a team of five simulated members (product, back end, front end, test,
// review). Nothing runs by itself between requests: a project moves on by
// whole steps, one per `step` of time that passed (worked out whenever the
// project is read) or one per advance. Every call is safe from any thread.
// With a writer, each project is kept in the state folder whenever a call
// changed it (a step that time took is worked out again from the kept
// state) and read back at start.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "durable/folder_writer.h"

namespace orvik::interview {

using Json = nlohmann::ordered_json;

class Board {
 public:
  using Clock = std::chrono::system_clock;
  using Now = std::function<Clock::time_point()>;

  struct Options {
    std::chrono::milliseconds step{4000};  // 0: only advance moves a project
    std::size_t max_projects = 64;
    Now now = [] { return Clock::now(); };
  };

  // Why a call was refused, with a message for the client.
  struct Refusal {
    enum class Kind { not_found, conflict, full, invalid } kind;
    std::string message;
  };
  template <class T>
  using Outcome = std::variant<T, Refusal>;

  explicit Board(Options options, FolderWriter* writer = nullptr);
  ~Board();

  // A file of the state folder holds a project when its name is this.
  static bool is_project_file_name(std::string_view name);
  static constexpr std::size_t kFileCap = 4 << 20;
  // The projects of the state folder's files (name, text) read back at
  // start: a file that holds none is skipped, and the oldest beyond the
  // bound are forgotten, files and all, each with one line to `log`.
  void restore(const std::filesystem::path& folder, const std::vector<std::pair<std::string, std::string>>& files,
               const std::function<void(const std::string&)>& log);

  // A new project for an interview's plan; the same project again for a
  // session that already has one.
  Outcome<Json> start(const Json& plan, const std::string& session_id);

  Json list();
  Outcome<Json> detail(std::string_view id);
  Outcome<Json> messages(std::string_view id);
  Outcome<Json> evidence(std::string_view id);
  Outcome<Json> file(std::string_view id, std::string_view path);
  Outcome<Json> report(std::string_view id);

  Outcome<Json> retry_failed(std::string_view id);
  Outcome<Json> resume(std::string_view id);
  Outcome<Json> pause(std::string_view id);
  // `steps` whole steps; with `fail`, the first task to finish fails.
  Outcome<Json> advance(std::string_view id, int steps, bool fail);
  Outcome<Json> add_worker(std::string_view id, const std::string& role, const std::string& name);
  Outcome<Json> remove_worker(std::string_view id, int member_id);
  Outcome<Json> set_voice(std::string_view id, int member_id, const std::string& voice_id);

  static bool is_role(std::string_view role);

  struct Project;

 private:
  Project* find(std::string_view id);  // with its due steps taken; lock held
  enum class Change { none, kept };
  template <class F>
  auto with_project(std::string_view id, Change change, F&& f) -> Outcome<Json>;
  void keep(const Project& project);  // lock held

  Options options_;
  FolderWriter* const writer_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Project>> projects_;  // oldest first
};

}  // namespace orvik::interview
