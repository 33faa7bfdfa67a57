#include "board/board.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "core/random_hex.h"
#include "core/utf8.h"

namespace orvik::interview {

namespace {

struct Role {
  std::string_view role;
  std::string_view label;
  std::string_view name;  // the core member's
};
constexpr std::array<Role, 5> kRoles = {{{"pm", "产品经理", "林岚"},
                                         {"backend", "后端", "周野"},
                                         {"frontend", "前端", "苏弥"},
                                         {"qa", "测试", "顾言"},
                                         {"reviewer", "审查员", "沈宁"}}};
constexpr std::size_t kMaxMembers = 12;
constexpr std::size_t kMaxLog = 200;  // messages and evidence entries kept per project
constexpr int kMaxStepsPerRead = 100;

std::string_view role_label(std::string_view role) {
  for (const Role& r : kRoles)
    if (r.role == role) return r.label;
  return role;
}

std::string local_time(Board::Clock::time_point at) {
  std::time_t t = Board::Clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

// Ten hexadecimal digits, the form the console's task-board writes take;
// drawn unpredictably, though every key holder may list the projects.
std::string new_project_id() { return "cao_" + random_hex(5); }

std::vector<std::string> strings_of(const Json& value) {
  std::vector<std::string> out;
  if (value.is_array())
    for (const auto& item : value)
      if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::string bullet_list(const std::vector<std::string>& items, std::string_view bullet = "- ") {
  std::string out;
  for (const auto& item : items) out += std::string(bullet) + item + "\n";
  return out.empty() ? std::string(bullet) + "（无）\n" : out;
}

}  // namespace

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

namespace {

using Project = Board::Project;

void plan_tasks(Project& p, const Json& plan) {
  const std::string title = plan.value("title", std::string("需求实施方案"));
  const std::vector<std::string> goals = strings_of(plan.value("goals", Json::array()));
  const std::vector<std::string> acceptance = strings_of(plan.value("acceptance_criteria", Json::array()));
  const std::string problem = plan.value("problem_statement", std::string());

  auto add = [&](std::string task_title, std::string role, std::vector<int> after, std::string file,
                 std::string content) {
    Project::Task t;
    t.seq = static_cast<int>(p.tasks.size()) + 1;
    t.title = std::move(task_title);
    t.role = std::move(role);
    t.after = std::move(after);
    t.file = std::move(file);
    t.content = std::move(content);
    p.tasks.push_back(std::move(t));
    return p.tasks.back().seq;
  };

  const int req = add("梳理需求与验收标准", "pm", {}, "docs/requirements.md",
                      "# 需求说明 · " + title + "\n\n## 问题\n\n" + problem + "\n\n## 目标\n\n" + bullet_list(goals) +
                          "\n## 验收标准\n\n" + bullet_list(acceptance, "- [ ] "));
  const int api = add("设计数据与接口", "backend", {req}, "docs/api-design.md",
                      "# 数据与接口设计\n\n按目标逐条给出接口：\n\n" + bullet_list(goals));
  const int ui = add("设计界面与交互", "frontend", {req}, "docs/ui-design.md",
                     "# 界面与交互\n\n主要页面对应的目标：\n\n" + bullet_list(goals));
  std::vector<int> built;
  const std::size_t features = std::min<std::size_t>(std::max<std::size_t>(goals.size(), 1), 3);
  for (std::size_t k = 0; k < features; ++k) {
    const std::string goal = k < goals.size() ? goals[k] : title;
    built.push_back(add(
        "实现：" + first_chars(goal, 20), "backend", {api}, "delivery/feature-" + std::to_string(k + 1) + ".md",
        "# 功能交付 " + std::to_string(k + 1) + "\n\n目标：" + goal + "\n\n实现说明、接口与数据变更见设计文档。\n"));
  }
  built.push_back(
      add("实现界面", "frontend", {ui}, "delivery/ui.md", "# 界面交付\n\n覆盖的目标：\n\n" + bullet_list(goals)));
  const int qa =
      add("验收测试", "qa", built, "tests/acceptance.md", "# 验收测试记录\n\n" + bullet_list(acceptance, "- [x] "));
  add("交付审查", "reviewer", {qa}, "review/report.md", "# 审查意见\n\n交付与方案「" + title + "」一致，可以交付。\n");
}

}  // namespace

Board::Board(Options options) : options_(std::move(options)) {}
Board::~Board() = default;

bool Board::is_role(std::string_view role) {
  return std::any_of(kRoles.begin(), kRoles.end(), [&](const Role& r) { return r.role == role; });
}

Board::Project* Board::find(std::string_view id) {
  for (auto& p : projects_) {
    if (p->id == id) {
      p->catch_up(options_.now(), options_.step);
      return p.get();
    }
  }
  return nullptr;
}

template <class F>
auto Board::with_project(std::string_view id, F&& f) -> Outcome<Json> {
  std::lock_guard lock(mutex_);
  Project* p = find(id);
  if (!p) return Refusal{Refusal::Kind::not_found, "项目不存在"};
  return f(*p);
}

Board::Outcome<Json> Board::start(const Json& plan, const std::string& session_id) {
  std::lock_guard lock(mutex_);
  for (auto& p : projects_)
    if (p->session_id == session_id) return Json{{"id", p->id}, {"title", p->title}, {"status", p->status}};
  if (projects_.size() >= options_.max_projects) {
    // Room is made by the oldest finished project; running ones stay.
    auto done = std::find_if(projects_.begin(), projects_.end(), [](const auto& p) { return p->status == "done"; });
    if (done == projects_.end()) return Refusal{Refusal::Kind::full, "进行中的项目太多，请稍后再开工"};
    projects_.erase(done);
  }
  auto p = std::make_unique<Project>();
  do {
    p->id = new_project_id();
  } while (std::any_of(projects_.begin(), projects_.end(), [&](const auto& other) { return other->id == p->id; }));
  p->title = plan.value("title", std::string("需求实施方案"));
  p->session_id = session_id;
  p->created = p->last_step = options_.now();
  for (const Role& r : kRoles)
    p->members.push_back({p->next_member++, std::string(r.role), std::string(r.name), "", true});
  plan_tasks(*p, plan);
  p->budget = static_cast<int>(p->tasks.size()) * 12;
  p->note(p->created, "kickoff", "立项：" + p->title, "pm", Json{{"goals", plan.value("goals", Json::array())}});
  p->note(p->created, "budget", "预算上限 " + std::to_string(p->budget) + " 次 LLM 调用", "pm",
          Json{{"reason", "按任务数估算"}});
  p->say(p->core("pm"), "大家好，方案到了，我先把需求和验收标准理一遍。");
  p->start_tasks();
  Json reply{{"id", p->id}, {"title", p->title}, {"status", p->status}};
  projects_.push_back(std::move(p));
  return reply;
}

Json Board::list() {
  std::lock_guard lock(mutex_);
  Json items = Json::array();
  for (auto it = projects_.rbegin(); it != projects_.rend(); ++it) {
    Project& p = **it;
    p.catch_up(options_.now(), options_.step);
    items.push_back(Json{{"id", p.id},
                         {"title", p.title},
                         {"status", p.status},
                         {"percent", p.percent()},
                         {"created_at", local_time(p.created)}});
  }
  return Json{{"projects", items}};
}

Board::Outcome<Json> Board::detail(std::string_view id) {
  return with_project(id, [](Project& p) -> Outcome<Json> { return p.detail_json(); });
}

Board::Outcome<Json> Board::messages(std::string_view id) {
  return with_project(id, [](Project& p) -> Outcome<Json> {
    Json items = Json::array();
    for (const auto& m : p.messages)
      items.push_back(Json{{"id", m.id},
                           {"sender", m.sender},
                           {"role", m.role},
                           {"sender_name", m.sender_name},
                           {"content", m.content}});
    return Json{{"messages", items}};
  });
}

Board::Outcome<Json> Board::evidence(std::string_view id) {
  return with_project(id, [](Project& p) -> Outcome<Json> {
    Json items = Json::array();
    for (const auto& e : p.evidence)
      items.push_back(Json{{"id", e.id},
                           {"created_at", e.created_at},
                           {"phase", e.phase},
                           {"decision", e.decision},
                           {"actor", e.actor},
                           {"detail", e.detail}});
    return Json{{"evidence", items}};
  });
}

Board::Outcome<Json> Board::file(std::string_view id, std::string_view path) {
  return with_project(id, [&](Project& p) -> Outcome<Json> {
    auto it = p.files.find(std::string(path));
    if (it == p.files.end()) return Refusal{Refusal::Kind::not_found, "文件不存在或尚未交付"};
    return Json{{"path", it->first}, {"content", it->second}};
  });
}

Board::Outcome<Json> Board::report(std::string_view id) {
  return with_project(id, [](Project& p) -> Outcome<Json> {
    static const std::map<std::string, std::string> kStatus = {
        {"running", "进行中"}, {"paused", "已暂停"}, {"done", "已完工"}, {"failed", "有任务失败"}};
    auto label = kStatus.find(p.status);
    std::string md = "# 交付汇报 · " + p.title + "\n\n";
    md += "状态：" + (label != kStatus.end() ? label->second : p.status) + "　进度：" + std::to_string(p.percent()) +
          "%\n\n";
    md += "## 任务\n\n";
    for (const auto& t : p.tasks) {
      md += std::string(t.status == "done" ? "- [x] " : "- [ ] ") + "#" + std::to_string(t.seq) + " " + t.title + "（" +
            std::string(role_label(t.role)) + "）";
      if (!t.files.empty()) md += " · 交付：" + t.files.front();
      if (t.status == "failed") md += " · 失败：" + t.result_summary;
      md += "\n";
    }
    md += "\n## 用量\n\nLLM 调用 " + std::to_string(p.llm_calls) + " / " + std::to_string(p.budget) + " 次，约 " +
          std::to_string(p.tokens) + " tokens（估算）\n";
    return Json{{"markdown", md}};
  });
}

Board::Outcome<Json> Board::retry_failed(std::string_view id) {
  return with_project(id, [&](Project& p) -> Outcome<Json> {
    if (p.status != "failed") return Refusal{Refusal::Kind::conflict, "没有失败的任务可以重试"};
    std::vector<int> again;
    for (auto& t : p.tasks) {
      if (t.status == "failed" || t.status == "blocked") {
        if (t.status == "failed") again.push_back(t.seq);
        t.status = "queued";
        t.result_summary.clear();
        t.member = 0;
      }
    }
    p.run_again(options_.now(), "重试失败任务", Json{{"reason", "用户要求重试"}, {"blocked_seqs", again}},
                "收到，失败的任务重新排上，接着干。");
    return p.detail_json();
  });
}

Board::Outcome<Json> Board::resume(std::string_view id) {
  return with_project(id, [&](Project& p) -> Outcome<Json> {
    if (p.status != "paused") return Refusal{Refusal::Kind::conflict, "项目没有暂停，无需续跑"};
    p.run_again(options_.now(), "续跑", Json{{"reason", "用户要求续跑"}}, "继续开工。");
    return p.detail_json();
  });
}

Board::Outcome<Json> Board::pause(std::string_view id) {
  return with_project(id, [&](Project& p) -> Outcome<Json> {
    if (p.status != "running") return Refusal{Refusal::Kind::conflict, "项目不在进行中，不能暂停"};
    p.status = "paused";
    p.pause_reason = "用户暂停";
    p.note(options_.now(), "lifecycle", "暂停", "pm", Json{{"reason", "用户暂停"}});
    p.say(p.core("pm"), "好，先停一下，手上的活保留着。");
    return p.detail_json();
  });
}

Board::Outcome<Json> Board::advance(std::string_view id, int steps, bool fail) {
  return with_project(id, [&](Project& p) -> Outcome<Json> {
    if (p.status != "running") return Refusal{Refusal::Kind::conflict, "项目不在进行中（" + p.status + "）"};
    const auto now = options_.now();
    p.fail_next = fail;
    for (int i = 0; i < steps && p.status == "running"; ++i) p.step(now);
    p.fail_next = false;
    p.last_step = now;
    return p.detail_json();
  });
}

Board::Outcome<Json> Board::add_worker(std::string_view id, const std::string& role, const std::string& name) {
  return with_project(id, [&](Project& p) -> Outcome<Json> {
    if (!is_role(role)) return Refusal{Refusal::Kind::invalid, "未知角色"};
    if (p.members.size() >= kMaxMembers) return Refusal{Refusal::Kind::conflict, "团队已满"};
    const auto same = std::count_if(p.members.begin(), p.members.end(), [&](const auto& m) { return m.role == role; });
    std::string who = name.empty() ? std::string(role_label(role)) + " " + std::to_string(same + 1) + "号" : name;
    p.members.push_back({p.next_member++, role, first_chars(who, 24), "", false});
    p.note(options_.now(), "lifecycle", "加入成员：" + p.members.back().name, role, Json::object());
    if (p.status == "running") p.start_tasks();
    return p.detail_json();
  });
}

Board::Outcome<Json> Board::remove_worker(std::string_view id, int member_id) {
  return with_project(id, [&](Project& p) -> Outcome<Json> {
    auto it = std::find_if(p.members.begin(), p.members.end(), [&](const auto& m) { return m.id == member_id; });
    if (it == p.members.end()) return Refusal{Refusal::Kind::not_found, "成员不存在"};
    if (it->core) return Refusal{Refusal::Kind::conflict, "核心成员不能移除"};
    // Work in hand goes back to the queue for someone else of the role.
    for (auto& t : p.tasks) {
      if (t.status == "running" && t.member == member_id) {
        t.status = "queued";
        t.member = 0;
      }
    }
    p.note(options_.now(), "lifecycle", "移出成员：" + it->name, it->role, Json::object());
    p.members.erase(it);
    if (p.status == "running") p.start_tasks();
    return p.detail_json();
  });
}

Board::Outcome<Json> Board::set_voice(std::string_view id, int member_id, const std::string& voice_id) {
  return with_project(id, [&](Project& p) -> Outcome<Json> {
    for (auto& m : p.members) {
      if (m.id != member_id) continue;
      m.voice_id = voice_id;
      return Json{{"member", Json{{"id", m.id}, {"role", m.role}, {"name", m.name}, {"voice_id", m.voice_id}}}};
    }
    return Refusal{Refusal::Kind::not_found, "成员不存在"};
  });
}

}  // namespace orvik::interview
