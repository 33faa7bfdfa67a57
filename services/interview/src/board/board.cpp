/*
 * Keeps a set of task-board projects in memory, each made from a plan, and moves them on by the
 * clock when someone looks. Requests by id go through with_project, which takes the lock, finds
 * the project, brings it up to the present and runs the action on it; an action that changes
 * something is then written out as one JSON file. start builds a project with its team and tasks,
 * and restore reads the files back. projects_ is filled oldest first, which both eviction and
 * listing rely on, and mutex_ guards it.
 */
#include "board/board.h"

#include <algorithm>

#include "board/project.h"
#include "core/json_read.h"
#include "core/random_hex.h"
#include "core/utf8.h"

namespace orvik::interview {

namespace {

// Ten hexadecimal digits, the form the console's task-board writes take;
// drawn unpredictably, though every key holder may list the projects.
std::string new_project_id() { return "cao_" + random_hex(5); }

// Tolerates a plan of another shape: anything but an array gives an empty list, and entries that
// are not strings are dropped.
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

using Project = Board::Project;

constexpr std::string_view kFormat = "orvik-task-board-project";
constexpr int kVersion = 1;
constexpr std::string_view kSuffix = ".json";

// Four characters of prefix and ten digits make 14. Capital letters are refused, so cao_00ab12cd34
// passes and cao_00AB12CD34 does not.
bool is_project_id(std::string_view id) {
  return id.size() == 14 && id.starts_with("cao_") &&
         std::all_of(id.begin() + 4, id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string file_name(std::string_view id) { return std::string(id) + std::string(kSuffix); }

std::string file_text(const Project& p) {
  return Json{{"format", kFormat}, {"version", kVersion}, {"project_id", p.id}, {"project", p.state()}}.dump();
}

// The project of a file named `name`, or why it is none.
Result<Project> read_file(std::string_view name, std::string_view text) {
  Result<Json> read = read_ordered_json(text, {.unique_top_level_keys = true});
  if (!read) return fail("not JSON: " + read.error());
  const Json& file = *read;
  // A missing key or one that is not a string reads as empty text, so the format check below
  // refuses it instead of throwing.
  auto text_of = [&](const char* key) {
    auto it = file.find(key);
    return it != file.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (!file.is_object() || text_of("format") != kFormat) return fail("not a project of this service");
  auto version = file.find("version");
  if (version == file.end() || !version->is_number_integer() || version->get<long long>() != kVersion)
    return fail("a project of another version of this service");
  // A file copied under another name is refused here; otherwise one project could be loaded twice
  // with the same id.
  if (file_name(text_of("project_id")) != name) return fail("the project of another name");
  auto state = file.find("project");
  std::optional<Project> project = state == file.end() ? std::nullopt : Project::restore(*state);
  if (!project || project->id != text_of("project_id")) return fail("not a project this service could have written");
  return std::move(*project);
}

}  // namespace

namespace {

// Lays the tasks out as a graph, each naming the earlier ones it waits for. With two goals this
// makes eight tasks: 1 requirements, 2 API and 3 interface design after 1, 4 and 5 features after
// 2, 6 interface after 3, 7 tests after 4, 5 and 6, and 8 review after 7. title and
// problem_statement must be strings if the plan has them, since value() throws on another type.
void plan_tasks(Project& p, const Json& plan) {
  const std::string title = plan.value("title", std::string("需求实施方案"));
  const std::vector<std::string> goals = strings_of(plan.value("goals", Json::array()));
  const std::vector<std::string> acceptance = strings_of(plan.value("acceptance_criteria", Json::array()));
  const std::string problem = plan.value("problem_statement", std::string());

  auto add = [&](std::string task_title, std::string role, std::vector<int> after, std::string file,
                 std::string content) {
    Project::Task t;
    // Numbers run from 1 in order of adding, and `after` refers to them, so prerequisites have to
    // be added first.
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
  // Between one and three features: no goals give one, named after the title, and five goals give
  // three.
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

// writer may be null; the projects then live in memory only.
Board::Board(Options options, FolderWriter* writer) : options_(std::move(options)), writer_(writer) {}
Board::~Board() = default;

bool Board::is_project_file_name(std::string_view name) {
  // The suffix is tested first, which keeps the subtraction from going below zero.
  return name.ends_with(kSuffix) && is_project_id(name.substr(0, name.size() - kSuffix.size()));
}

// Parsing happens before the lock is taken. The limit counts just the files read here, so it holds
// only on a board that has no projects yet.
void Board::restore(const std::filesystem::path& folder, const std::vector<std::pair<std::string, std::string>>& files,
                    const std::function<void(const std::string&)>& log) {
  std::vector<std::unique_ptr<Project>> read;
  for (const auto& [name, text] : files) {
    Result<Project> project = read_file(name, text);
    if (project) {
      read.push_back(std::make_unique<Project>(std::move(project).value()));
    } else {
      // The file itself stays on disk; only projects past the limit have theirs removed.
      log("skipped " + (folder / name).string() + ": " + project.error());
    }
  }
  // Oldest first, the order start keeps by appending: start evicts from the front and list reads
  // from the back.
  std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a->created < b->created; });
  std::lock_guard lock(mutex_);
  // The newest take the places, as they would have kept them.
  const std::size_t over = read.size() > options_.max_projects ? read.size() - options_.max_projects : 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    // With five files and room for three, `over` is 2 and the two oldest go, whatever their
    // status.
    if (i < over) {
      log("forgot the project " + read[i]->id + ": more than " + std::to_string(options_.max_projects) + " were kept");
      if (writer_) writer_->remove(file_name(read[i]->id));
      continue;
    }
    projects_.push_back(std::move(read[i]));
  }
}

// Writes the whole project anew, so it must run after the change is complete; both callers hold
// the lock.
void Board::keep(const Project& project) {
  if (writer_) writer_->write(file_name(project.id), file_text(project));
}

bool Board::is_role(std::string_view role) {
  return std::any_of(kRoles.begin(), kRoles.end(), [&](const TeamRole& r) { return r.role == role; });
}

// The caller must hold mutex_, and the pointer is good only that long. Catching up here means that
// an action by id judges the status as of now, not as of the last request.
Board::Project* Board::find(std::string_view id) {
  for (auto& p : projects_) {
    if (p->id == id) {
      p->catch_up(options_.now(), options_.step);
      return p.get();
    }
  }
  return nullptr;
}

// Runs f on the project under the lock. Only a Json outcome of a Change::kept action is written; a
// Refusal writes nothing, and neither does a read, although find may have moved the project on in
// memory.
template <class F>
auto Board::with_project(std::string_view id, Change change, F&& f) -> Outcome<Json> {
  std::lock_guard lock(mutex_);
  Project* p = find(id);
  if (!p) return Refusal{Refusal::Kind::not_found, "项目不存在"};
  Outcome<Json> outcome = f(*p);
  if (change == Change::kept && std::holds_alternative<Json>(outcome)) keep(*p);
  return outcome;
}

// One project per session: a second start with the same session_id returns the project already
// there and ignores the new plan. For a new one the steps depend on one another: the team must
// exist before the pm speaks, and team and tasks before start_tasks hands out work.
Board::Outcome<Json> Board::start(const Json& plan, const std::string& session_id) {
  std::lock_guard lock(mutex_);
  for (auto& p : projects_)
    if (p->session_id == session_id) return Json{{"id", p->id}, {"title", p->title}, {"status", p->status}};
  if (projects_.size() >= options_.max_projects) {
    // Room is made by the oldest finished project; running ones stay.
    auto done = std::find_if(projects_.begin(), projects_.end(), [](const auto& p) { return p->status == "done"; });
    if (done == projects_.end()) return Refusal{Refusal::Kind::full, "进行中的项目太多，请稍后再开工"};
    if (writer_) writer_->remove(file_name((*done)->id));
    projects_.erase(done);
  }
  auto p = std::make_unique<Project>();
  // Drawn again on a clash, because the id is both the lookup key and the file name.
  do {
    p->id = new_project_id();
  } while (std::any_of(projects_.begin(), projects_.end(), [&](const auto& other) { return other->id == p->id; }));
  p->title = plan.value("title", std::string("需求实施方案"));
  p->session_id = session_id;
  p->created = p->last_step = options_.now();
  // `true` marks the core team, which remove_worker refuses to remove.
  for (const TeamRole& r : kRoles)
    p->members.push_back({p->next_member++, std::string(r.role), std::string(r.name), "", true});
  plan_tasks(*p, plan);
  // Twelve calls a task, so this has to follow plan_tasks: eight tasks give 96.
  p->budget = static_cast<int>(p->tasks.size()) * 12;
  p->note(p->created, "kickoff", "立项：" + p->title, "pm", Json{{"goals", plan.value("goals", Json::array())}});
  p->note(p->created, "budget", "预算上限 " + std::to_string(p->budget) + " 次 LLM 调用", "pm",
          Json{{"reason", "按任务数估算"}});
  p->say(p->core("pm"), "大家好，方案到了，我先把需求和验收标准理一遍。");
  p->start_tasks();
  // Built before the move below, which leaves p empty; keep needs p for the same reason.
  Json reply{{"id", p->id}, {"title", p->title}, {"status", p->status}};
  keep(*p);
  projects_.push_back(std::move(p));
  return reply;
}

Json Board::list() {
  std::lock_guard lock(mutex_);
  Json items = Json::array();
  // Newest first, since projects are appended. Each is caught up here because list does not go
  // through find.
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
  return with_project(id, Change::none, [](Project& p) -> Outcome<Json> { return p.detail_json(); });
}

Board::Outcome<Json> Board::messages(std::string_view id) {
  return with_project(id, Change::none, [](Project& p) -> Outcome<Json> {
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
  return with_project(id, Change::none, [](Project& p) -> Outcome<Json> {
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

// `path` is looked up as a key among the project's delivered files; the file system is not
// touched.
Board::Outcome<Json> Board::file(std::string_view id, std::string_view path) {
  return with_project(id, Change::none, [&](Project& p) -> Outcome<Json> {
    auto it = p.files.find(std::string(path));
    if (it == p.files.end()) return Refusal{Refusal::Kind::not_found, "文件不存在或尚未交付"};
    return Json{{"path", it->first}, {"content", it->second}};
  });
}

Board::Outcome<Json> Board::report(std::string_view id) {
  return with_project(id, Change::none, [](Project& p) -> Outcome<Json> {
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

// Requeues the failed tasks and the blocked ones, but records just the failed ones under
// blocked_seqs. If 4 failed and 7 and 8 are blocked, three are queued and blocked_seqs is [4].
Board::Outcome<Json> Board::retry_failed(std::string_view id) {
  return with_project(id, Change::kept, [&](Project& p) -> Outcome<Json> {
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
  return with_project(id, Change::kept, [&](Project& p) -> Outcome<Json> {
    if (p.status != "paused") return Refusal{Refusal::Kind::conflict, "项目没有暂停，无需续跑"};
    p.run_again(options_.now(), "续跑", Json{{"reason", "用户要求续跑"}}, "继续开工。");
    return p.detail_json();
  });
}

// Leaves the tasks as they are: those running keep their status and member, so resume need not
// assign them again.
Board::Outcome<Json> Board::pause(std::string_view id) {
  return with_project(id, Change::kept, [&](Project& p) -> Outcome<Json> {
    if (p.status != "running") return Refusal{Refusal::Kind::conflict, "项目不在进行中，不能暂停"};
    p.status = "paused";
    p.pause_reason = "用户暂停";
    p.note(options_.now(), "lifecycle", "暂停", "pm", Json{{"reason", "用户暂停"}});
    p.say(p.core("pm"), "好，先停一下，手上的活保留着。");
    return p.detail_json();
  });
}

// Moves the project on by hand, up to `steps` times, stopping early once it is no longer running.
// All the steps share one time.
Board::Outcome<Json> Board::advance(std::string_view id, int steps, bool fail) {
  return with_project(id, Change::kept, [&](Project& p) -> Outcome<Json> {
    if (p.status != "running") return Refusal{Refusal::Kind::conflict, "项目不在进行中（" + p.status + "）"};
    const auto now = options_.now();
    p.fail_next = fail;
    for (int i = 0; i < steps && p.status == "running"; ++i) p.step(now);
    // Cleared even if no step used it, or a later step by the clock could still see it.
    p.fail_next = false;
    p.last_step = now;
    return p.detail_json();
  });
}

Board::Outcome<Json> Board::add_worker(std::string_view id, const std::string& role, const std::string& name) {
  return with_project(id, Change::kept, [&](Project& p) -> Outcome<Json> {
    if (!is_role(role)) return Refusal{Refusal::Kind::invalid, "未知角色"};
    if (p.members.size() >= kMaxMembers) return Refusal{Refusal::Kind::conflict, "团队已满"};
    const auto same = std::count_if(p.members.begin(), p.members.end(), [&](const auto& m) { return m.role == role; });
    // The count includes the core member, so the first extra member of a role held by one is
    // number 2.
    std::string who = name.empty() ? std::string(role_label(role)) + " " + std::to_string(same + 1) + "号" : name;
    p.members.push_back({p.next_member++, role, first_chars(who, 24), "", false});
    p.note(options_.now(), "lifecycle", "加入成员：" + p.members.back().name, role, Json::object());
    if (p.status == "running") p.start_tasks();
    return p.detail_json();
  });
}

Board::Outcome<Json> Board::remove_worker(std::string_view id, int member_id) {
  return with_project(id, Change::kept, [&](Project& p) -> Outcome<Json> {
    auto it = std::find_if(p.members.begin(), p.members.end(), [&](const auto& m) { return m.id == member_id; });
    if (it == p.members.end()) return Refusal{Refusal::Kind::not_found, "成员不存在"};
    // Keeps a member for each role in kRoles, which calls such as p.core("pm") in pause count on.
    if (it->core) return Refusal{Refusal::Kind::conflict, "核心成员不能移除"};
    // Work in hand goes back to the queue for someone else of the role.
    for (auto& t : p.tasks) {
      if (t.status == "running" && t.member == member_id) {
        t.status = "queued";
        t.member = 0;
      }
    }
    // Has to precede the erase, which invalidates `it`.
    p.note(options_.now(), "lifecycle", "移出成员：" + it->name, it->role, Json::object());
    p.members.erase(it);
    if (p.status == "running") p.start_tasks();
    return p.detail_json();
  });
}

// Answers with the member alone, where the other changes by id answer with the whole project.
Board::Outcome<Json> Board::set_voice(std::string_view id, int member_id, const std::string& voice_id) {
  return with_project(id, Change::kept, [&](Project& p) -> Outcome<Json> {
    for (auto& m : p.members) {
      if (m.id != member_id) continue;
      m.voice_id = voice_id;
      return Json{{"member", Json{{"id", m.id}, {"role", m.role}, {"name", m.name}, {"voice_id", m.voice_id}}}};
    }
    return Refusal{Refusal::Kind::not_found, "成员不存在"};
  });
}

}  // namespace orvik::interview
