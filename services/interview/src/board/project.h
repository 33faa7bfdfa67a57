#pragma once
// One project of the task board, as the board holds it: its team, tasks,
// chat, decision trail and delivered files, and how it moves on by steps.
// Its state is kept in the state folder and read back (project_state.cpp).
#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"

namespace orvik::interview {

struct TeamRole {
  std::string_view role;
  std::string_view label;
  std::string_view name;  // the core member's
};
inline constexpr std::array<TeamRole, 5> kRoles = {{{"pm", "产品经理", "林岚"},
                                                    {"backend", "后端", "周野"},
                                                    {"frontend", "前端", "苏弥"},
                                                    {"qa", "测试", "顾言"},
                                                    {"reviewer", "审查员", "沈宁"}}};
inline constexpr std::size_t kMaxMembers = 12;
inline constexpr std::size_t kMaxLog = 200;  // messages and evidence entries kept per project
inline constexpr int kMaxStepsPerRead = 100;

inline std::string_view role_label(std::string_view role) {
  for (const TeamRole& r : kRoles)
    if (r.role == role) return r.label;
  return role;
}

inline std::string local_time(Board::Clock::time_point at) {
  std::time_t t = Board::Clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

struct Board::Project {
  struct Member {
    int id;
    std::string role;
    std::string name;
    std::string voice_id;
    bool core;
  };
  struct Task {
    int seq;
    std::string title;
    std::string role;
    std::string status = "queued";
    std::string result_summary;
    std::vector<std::string> files;
    std::vector<int> after;  // seqs it waits for
    int member = 0;
    std::string file;     // what it delivers
    std::string content;  // and its text
  };
  struct Message {
    int id;
    std::string sender;
    std::string role;
    std::string sender_name;
    std::string content;
  };
  struct Entry {
    int id;
    std::string created_at;
    std::string phase;
    std::string decision;
    std::string actor;
    Json detail;
  };

  std::string id;
  std::string title;
  std::string session_id;
  std::string status = "running";
  std::string pause_reason;
  Clock::time_point created;
  Clock::time_point last_step;
  int llm_calls = 0;
  int budget = 0;
  std::int64_t tokens = 0;
  bool fail_next = false;
  std::vector<Member> members;
  std::vector<Task> tasks;
  std::vector<Message> messages;
  std::vector<Entry> evidence;
  std::map<std::string, std::string> files;
  int next_member = 1;
  int next_message = 1;
  int next_entry = 1;

  const Member* member(int member_id) const {
    for (const auto& m : members)
      if (m.id == member_id) return &m;
    return nullptr;
  }
  const Member& core(std::string_view role) const {
    for (const auto& m : members)
      if (m.core && m.role == role) return m;
    return members.front();
  }

  void say(const Member& who, std::string content) {
    messages.push_back({next_message++, "agent", who.role, who.name, std::move(content)});
    if (messages.size() > kMaxLog) messages.erase(messages.begin());
  }
  void note(Clock::time_point at, std::string phase, std::string decision, std::string actor, Json detail) {
    evidence.push_back({next_entry++, local_time(at), std::move(phase), std::move(decision), std::move(actor),
                        detail.is_null() ? Json::object() : std::move(detail)});
    if (evidence.size() > kMaxLog) evidence.erase(evidence.begin());
  }

  bool done(int seq) const {
    for (const auto& t : tasks)
      if (t.seq == seq) return t.status == "done";
    return false;
  }
  int percent() const {
    if (tasks.empty()) return 0;
    auto n = std::count_if(tasks.begin(), tasks.end(), [](const Task& t) { return t.status == "done"; });
    return static_cast<int>((n * 100 + static_cast<long>(tasks.size()) / 2) / static_cast<long>(tasks.size()));
  }

  void finish_task(Task& t, Clock::time_point at) {
    const int calls = 5 + t.seq % 4;
    llm_calls += calls;
    tokens += static_cast<std::int64_t>(calls) * 850;
    const Member* who = member(t.member);
    if (fail_next) {
      fail_next = false;
      t.status = "failed";
      t.result_summary = "执行失败：模型调用超时，已停下等待重试";
      if (who) say(*who, "「" + t.title + "」没跑通：模型调用超时，先停在这里。");
      // Everything downstream of it waits.
      std::vector<int> blocked;
      bool grew = true;
      std::vector<int> stopped = {t.seq};
      while (grew) {
        grew = false;
        for (auto& other : tasks) {
          if (other.status != "queued") continue;
          for (int dep : other.after) {
            if (std::find(stopped.begin(), stopped.end(), dep) != stopped.end()) {
              other.status = "blocked";
              stopped.push_back(other.seq);
              blocked.push_back(other.seq);
              grew = true;
              break;
            }
          }
        }
      }
      std::sort(blocked.begin(), blocked.end());
      note(at, "cascade", "#" + std::to_string(t.seq) + " 失败，下游冻结", t.role,
           Json{{"reason", t.result_summary}, {"blocked_seqs", blocked}});
      status = "failed";
      return;
    }
    t.status = "done";
    t.files = {t.file};
    files[t.file] = t.content;
    t.result_summary = "已交付 " + t.file;
    if (who) say(*who, "「" + t.title + "」完成，交付 " + t.file + "。");
    note(at, "produce", "#" + std::to_string(t.seq) + " " + t.title + " 交付", t.role, Json{{"files", t.files}});
    if (t.role == "qa" || t.role == "reviewer")
      note(at, "judge", t.role == "qa" ? "验收测试通过" : "审查通过", t.role,
           Json{{"reason", t.role == "qa" ? "验收清单逐条核对无误" : "交付物与方案一致"}});
  }

  void start_tasks() {
    for (auto& t : tasks) {
      if (t.status != "queued") continue;
      if (!std::all_of(t.after.begin(), t.after.end(), [&](int seq) { return done(seq); })) continue;
      const Member* free_member = nullptr;
      for (const auto& m : members) {
        if (m.role != t.role) continue;
        bool busy = std::any_of(tasks.begin(), tasks.end(),
                                [&](const Task& o) { return o.status == "running" && o.member == m.id; });
        if (!busy) {
          free_member = &m;
          break;
        }
      }
      if (!free_member) continue;
      t.status = "running";
      t.member = free_member->id;
      say(*free_member, "开始「" + t.title + "」。");
    }
  }

  // One step of work: what runs finishes, what can start starts.
  void step(Clock::time_point at) {
    if (status != "running") return;
    for (auto& t : tasks) {
      if (t.status != "running") continue;
      finish_task(t, at);
      if (status == "failed") return;
    }
    start_tasks();
    if (std::all_of(tasks.begin(), tasks.end(), [](const Task& t) { return t.status == "done"; })) {
      status = "done";
      note(at, "settle", "结算：" + std::to_string(llm_calls) + " 次调用，约 " + std::to_string(tokens) + " tokens",
           "pm", Json::object());
      note(at, "project_done", "全部任务完成", "pm", Json{{"reason", "交付汇报已生成"}});
      say(core("pm"), "全部任务完成，交付汇报已生成。");
    }
  }

  // Back to work after a pause or a failure.
  void run_again(Clock::time_point now, std::string decision, Json detail, std::string said) {
    status = "running";
    pause_reason.clear();
    last_step = now;
    note(now, "lifecycle", std::move(decision), "pm", std::move(detail));
    say(core("pm"), std::move(said));
    start_tasks();
  }

  void catch_up(Clock::time_point now, std::chrono::milliseconds every) {
    if (status != "running" || every.count() <= 0) {
      last_step = now;
      return;
    }
    int due = 0;
    while (last_step + every <= now && due < kMaxStepsPerRead) {
      last_step += every;
      ++due;
      step(last_step);
    }
    if (due == kMaxStepsPerRead) last_step = now;
  }

  // Everything it holds but the failure an advance asked for, for
  // restore() to give back after a restart; the project of such a state,
  // or nothing when it is not one state() could have written.
  Json state() const;
  static std::optional<Project> restore(const Json& state);

  Json detail_json() const {
    Json j;
    j["project"] = Json{{"id", id},
                        {"title", title},
                        {"status", status},
                        {"pause_reason", pause_reason},
                        {"llm_calls", llm_calls},
                        {"budget_max_llm_calls", budget},
                        {"created_at", local_time(created)},
                        {"session_id", session_id}};
    j["percent"] = percent();
    j["usage"] = Json{{"total_tokens", tokens}, {"calls", llm_calls}, {"estimated", true}};
    Json ms = Json::array();
    for (const auto& m : members)
      ms.push_back(Json{{"id", m.id}, {"role", m.role}, {"name", m.name}, {"voice_id", m.voice_id}});
    j["members"] = ms;
    Json ts = Json::array();
    for (const auto& t : tasks)
      ts.push_back(Json{{"id", id + "-" + std::to_string(t.seq)},
                        {"seq", t.seq},
                        {"title", t.title},
                        {"role", t.role},
                        {"status", t.status},
                        {"result_summary", t.result_summary},
                        {"files_json", Json(t.files).dump()},
                        {"member_id", t.member}});
    j["tasks"] = ts;
    return j;
  }
};

}  // namespace orvik::interview
