// A project's whole state as JSON, and back: what a service started again
// reads from its state folder, so every value is checked as it is read, as
// from any file.
#include <chrono>

#include "board/project.h"
#include "durable/kept_json.h"

namespace orvik::interview {

namespace {

using kept::NotKept;
using Project = Board::Project;

constexpr std::size_t kName = 64;
constexpr std::size_t kLine = 2000;       // a title, a decision, a chat line
constexpr std::size_t kDocument = 65536;  // a delivered file
constexpr std::size_t kMostTasks = 64;
constexpr long long kMostCount = 1'000'000'000;
constexpr std::array<std::string_view, 4> kProjectStatuses = {"running", "paused", "done", "failed"};
constexpr std::array<std::string_view, 5> kTaskStatuses = {"queued", "running", "done", "failed", "blocked"};
constexpr std::array<std::string_view, 5> kRoleNames = {"pm", "backend", "frontend", "qa", "reviewer"};

long long ms_of(Board::Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

Board::Clock::time_point at_ms(const Json& object, const char* key) {
  return Board::Clock::time_point(std::chrono::milliseconds(kept::count(object, key, 1LL << 50)));
}

int small(const Json& object, const char* key) { return static_cast<int>(kept::count(object, key, kMostCount)); }

}  // namespace

Json Project::state() const {
  Json ms = Json::array();
  for (const Member& m : members)
    ms.push_back(Json{{"id", m.id}, {"role", m.role}, {"name", m.name}, {"voice_id", m.voice_id}, {"core", m.core}});
  Json ts = Json::array();
  for (const Task& t : tasks)
    ts.push_back(Json{{"seq", t.seq},
                      {"title", t.title},
                      {"role", t.role},
                      {"status", t.status},
                      {"result_summary", t.result_summary},
                      {"files", t.files},
                      {"after", t.after},
                      {"member", t.member},
                      {"file", t.file},
                      {"content", t.content}});
  Json chat = Json::array();
  for (const Message& m : messages)
    chat.push_back(Json{
        {"id", m.id}, {"sender", m.sender}, {"role", m.role}, {"sender_name", m.sender_name}, {"content", m.content}});
  Json trail = Json::array();
  for (const Entry& e : evidence)
    trail.push_back(Json{{"id", e.id},
                         {"created_at", e.created_at},
                         {"phase", e.phase},
                         {"decision", e.decision},
                         {"actor", e.actor},
                         {"detail", e.detail}});
  Json delivered = Json::object();
  for (const auto& [path, content] : files) delivered[path] = content;
  return Json{{"id", id},
              {"title", title},
              {"session_id", session_id},
              {"status", status},
              {"pause_reason", pause_reason},
              {"created_ms", ms_of(created)},
              {"last_step_ms", ms_of(last_step)},
              {"llm_calls", llm_calls},
              {"budget", budget},
              {"tokens", tokens},
              {"members", std::move(ms)},
              {"tasks", std::move(ts)},
              {"messages", std::move(chat)},
              {"evidence", std::move(trail)},
              {"files", std::move(delivered)},
              {"next_member", next_member},
              {"next_message", next_message},
              {"next_entry", next_entry}};
}

std::optional<Project> Project::restore(const Json& state) {
  try {
    Project p;
    p.id = kept::text(state, "id", kName);
    p.title = kept::text(state, "title", kLine);
    p.session_id = kept::text(state, "session_id", kName);
    p.status = kept::one_of(state, "status", kProjectStatuses);
    p.pause_reason = kept::text(state, "pause_reason", kLine);
    p.created = at_ms(state, "created_ms");
    p.last_step = at_ms(state, "last_step_ms");
    p.llm_calls = small(state, "llm_calls");
    p.budget = small(state, "budget");
    p.tokens = kept::count(state, "tokens", 1LL << 50);
    for (const Json& m : kept::list(state, "members", kMaxMembers)) {
      p.members.push_back({small(m, "id"), kept::one_of(m, "role", kRoleNames), kept::text(m, "name", kName),
                           kept::text(m, "voice_id", kName), kept::flag(m, "core")});
    }
    // Each role's core member stands for the team where one speaks for it.
    for (std::string_view role : kRoleNames) {
      if (std::none_of(p.members.begin(), p.members.end(), [&](const Member& m) { return m.core && m.role == role; }))
        throw NotKept("a role without its core member");
    }
    for (const Json& t : kept::list(state, "tasks", kMostTasks)) {
      Task task;
      task.seq = small(t, "seq");
      task.title = kept::text(t, "title", kLine);
      task.role = kept::one_of(t, "role", kRoleNames);
      task.status = kept::one_of(t, "status", kTaskStatuses);
      task.result_summary = kept::text(t, "result_summary", kLine);
      task.files = kept::texts(t, "files", 1, kLine);
      for (const Json& seq : kept::list(t, "after", kMostTasks)) {
        if (!seq.is_number_integer()) throw NotKept("after is no list of tasks");
        task.after.push_back(seq.get<int>());
      }
      task.member = small(t, "member");
      task.file = kept::text(t, "file", kLine);
      task.content = kept::text(t, "content", kDocument);
      p.tasks.push_back(std::move(task));
    }
    for (const Json& m : kept::list(state, "messages", kMaxLog)) {
      p.messages.push_back({small(m, "id"), kept::text(m, "sender", kName), kept::text(m, "role", kName),
                            kept::text(m, "sender_name", kName), kept::text(m, "content", kLine)});
    }
    for (const Json& e : kept::list(state, "evidence", kMaxLog)) {
      const Json& detail = kept::member(e, "detail");
      if (!detail.is_object()) throw NotKept("a decision's detail is no object");
      p.evidence.push_back({small(e, "id"), kept::text(e, "created_at", kName), kept::text(e, "phase", kName),
                            kept::text(e, "decision", kLine), kept::text(e, "actor", kName), detail});
    }
    const Json& delivered = kept::member(state, "files");
    if (!delivered.is_object() || delivered.size() > kMostTasks) throw NotKept("files is no set of files");
    for (const auto& [path, content] : delivered.items()) {
      p.files[kept::text_value(Json(path), kLine, "a delivered file's path")] =
          kept::text_value(content, kDocument, "a delivered file");
    }
    p.next_member = small(state, "next_member");
    p.next_message = small(state, "next_message");
    p.next_entry = small(state, "next_entry");
    return p;
  } catch (const NotKept&) {
    return std::nullopt;
  }
}

}  // namespace orvik::interview
