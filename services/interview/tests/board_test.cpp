/*
 * Drives the project board through whole lives of a project: kickoff, steps, failure and retry,
 * pause, extra members, and keeping on disk. Each call's outcome is unwrapped by value() when it
 * should succeed or by refused() when it should not, and the Json inside is compared field by
 * field. Time comes from a clock the tests move by hand, so a project moves on either by advance()
 * or by a jump of that clock. The later fixture adds a state folder and its writer; files must be
 * read through files(), which first waits for pending writes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <set>

#include "board/board.h"
#include "core/json_read.h"
#include "durable/folder_writer.h"
#include "durable/state_folder.h"
#include "support/random_ids.h"
#include "support/temp_dir.h"

namespace orvik::interview {
namespace {

using namespace std::chrono_literals;

// Stands still until a test adds to it. The boards' time callbacks read this object when called,
// so a change to now is seen by a board made earlier.
struct FakeClock {
  Board::Clock::time_point now = Board::Clock::time_point{} + std::chrono::hours(24 * 365 * 50);
};

// Only the goals vary, and they set the size of the project: each goal becomes one feature task
// beside six fixed ones, so two goals give 8 tasks and one goal gives 7. The second criterion is
// looked for later in docs/requirements.md.
Json plan_of(std::vector<std::string> goals) {
  return Json{{"title", "需求实施方案 · 咖啡店"},
              {"goals", goals},
              {"problem_statement", "排队太久"},
              {"acceptance_criteria", {"能下单", "能取餐"}}};
}

// A refusal is recorded as a non-fatal failure with its message and a null Json comes back.
// Reading a string or number out of that null then throws, which ends the test as failed as well.
Json value(const Board::Outcome<Json>& outcome) {
  if (const auto* refusal = std::get_if<Board::Refusal>(&outcome)) {
    ADD_FAILURE() << refusal->message;
    return {};
  }
  return std::get<Json>(outcome);
}

// When the outcome is no refusal, the expectation has already failed the test, so the stand-by
// kind invalid cannot turn a wrong success into a pass.
Board::Refusal::Kind refused(const Board::Outcome<Json>& outcome) {
  EXPECT_TRUE(std::holds_alternative<Board::Refusal>(outcome));
  return std::holds_alternative<Board::Refusal>(outcome) ? std::get<Board::Refusal>(outcome).kind
                                                         : Board::Refusal::Kind::invalid;
}

// In task order and counted from 0, while the board numbers tasks from 1: entry 3 here is task #4
// in blocked_seqs or in the report.
std::vector<std::string> statuses(const Json& detail) {
  std::vector<std::string> out;
  for (const auto& t : detail["tasks"]) out.push_back(t["status"]);
  return out;
}

class BoardTest : public testing::Test {
 protected:
  // Declared before the board because the board's time callback reads it; members are destroyed in
  // reverse, so the clock also outlives the board.
  FakeClock clock;
  // With this clock left alone, projects here move by advance() and not by time. The 3 is how many
  // projects the board holds.
  Board board{Board::Options{0ms, 3, [this] { return clock.now; }}};

  // The session matters: a second start under the same one gives back the project it already has,
  // so a test that wants two projects must name two sessions.
  std::string start(std::vector<std::string> goals = {"在线点单", "取餐提醒"}, std::string session = "s1") {
    return value(board.start(plan_of(std::move(goals)), session))["id"];
  }
};

TEST(BoardIds, EveryProjectIdIsTenRandomHexadecimalDigits) {
  // Room for exactly the 64 projects started below. Each gets its own session, since a shared one
  // would return the same id over and over.
  Board board{Board::Options{0ms, 64, [] { return Board::Clock::now(); }}};
  std::vector<std::string> ids;
  for (int i = 0; i < 64; ++i) ids.push_back(value(board.start(plan_of({"x"}), "s" + std::to_string(i)))["id"]);
  EXPECT_EQ(test::unguessable_ids_problem(ids, "cao_", 10), std::nullopt);
}

TEST_F(BoardTest, AProjectRunsFromKickoffToItsReport) {
  const std::string id = start();
  EXPECT_EQ(test::unguessable_ids_problem({id}, "cao_", 10), std::nullopt);
  // The second plan is not taken up: the 8 tasks checked below are those of the first plan's two
  // goals, where {"x"} would have given 7.
  EXPECT_EQ(value(board.start(plan_of({"x"}), "s1"))["id"], id) << "one project per session";

  Json d = value(board.detail(id));
  EXPECT_EQ(d["members"].size(), 5u);
  // requirements, api, ui, two features, ui build, test, review
  EXPECT_EQ(statuses(d), (std::vector<std::string>{"running", "queued", "queued", "queued", "queued", "queued",
                                                   "queued", "queued"}));
  EXPECT_EQ(d["percent"], 0);

  int steps = 0;
  // The limit of 20 keeps a project that never finishes from hanging the test; the status check
  // after the loop then fails instead.
  while (value(board.detail(id))["project"]["status"] == "running" && steps < 20) {
    // One step with no failure asked for. A step can finish tasks of several members at once,
    // which is how 8 tasks end in 6 steps.
    value(board.advance(id, 1, false));
    ++steps;
  }
  d = value(board.detail(id));
  EXPECT_EQ(d["project"]["status"], "done");
  EXPECT_EQ(d["percent"], 100);
  EXPECT_EQ(steps, 6) << "requirements, design, build, ui build, test, review: design and build overlap";
  EXPECT_LE(d["project"]["llm_calls"].get<int>(), d["project"]["budget_max_llm_calls"].get<int>());
  // The field is a string that itself holds a JSON array, so it is compared as text, quotes
  // included.
  EXPECT_EQ(d["tasks"][0]["files_json"], "[\"docs/requirements.md\"]");

  Json file = value(board.file(id, "docs/requirements.md"));
  EXPECT_NE(file["content"].get<std::string>().find("- [ ] 能取餐"), std::string::npos);
  // A path that is none of the project's files gets the same kind of refusal as an unknown project
  // id.
  EXPECT_EQ(refused(board.file(id, "../etc/passwd")), Board::Refusal::Kind::not_found);
  // #8 is the last task, six fixed ones plus two features, and its ticked box shows that the
  // report follows the tasks' state.
  EXPECT_NE(value(board.report(id))["markdown"].get<std::string>().find("- [x] #8 交付审查"), std::string::npos);

  std::vector<std::string> phases;
  // Evidence is listed oldest first, so kickoff must be at the front and project_done at the back;
  // a judge entry may stand anywhere between.
  const Json evidence = value(board.evidence(id));
  for (const auto& e : evidence["evidence"]) phases.push_back(e["phase"]);
  EXPECT_EQ(phases.front(), "kickoff");
  EXPECT_EQ(phases.back(), "project_done");
  EXPECT_NE(std::find(phases.begin(), phases.end(), "judge"), phases.end());
  EXPECT_GT(value(board.messages(id))["messages"].size(), 8u);
}

TEST_F(BoardTest, AFailedTaskFreezesWhatWaitsForItUntilRetried) {
  const std::string id = start({"在线点单"});
  value(board.advance(id, 1, false));  // requirements done, designs running
  // The true makes this step fail a task: of the two designs running, #2 fails and #3 is left as
  // it was.
  Json d = value(board.advance(id, 1, true));
  EXPECT_EQ(d["project"]["status"], "failed");
  // The design beside it stays in hand; what waits for the failed one is frozen.
  EXPECT_EQ(statuses(d),
            (std::vector<std::string>{"done", "failed", "running", "blocked", "queued", "blocked", "blocked"}));
  // The cascade is the last thing written down, hence back(). Task #5 does not wait for #2, so it
  // stays queued and is missing from the blocked numbers 4, 6 and 7.
  Json cascade = value(board.evidence(id))["evidence"].back();
  EXPECT_EQ(cascade["phase"], "cascade");
  EXPECT_EQ(cascade["detail"]["blocked_seqs"], (std::vector<int>{4, 6, 7}));
  // A failed project takes no steps, although task #3 still counts as running.
  EXPECT_EQ(refused(board.advance(id, 1, false)), Board::Refusal::Kind::conflict);

  // The failed task is running again within this very call; no step is needed to pick it up.
  d = value(board.retry_failed(id));
  EXPECT_EQ(d["project"]["status"], "running");
  EXPECT_EQ(statuses(d)[1], "running");
  // Ten steps are more than the six unfinished tasks need. The surplus is not refused, since
  // value() would report that.
  value(board.advance(id, 10, false));
  EXPECT_EQ(value(board.detail(id))["project"]["status"], "done");
}

// The calls walk one project from running to paused and back, so their order matters: resume and
// retry are refused while it runs, pause and advance while it is paused.
TEST_F(BoardTest, ActionsOnTheWrongStateAreConflicts) {
  const std::string id = start();
  EXPECT_EQ(refused(board.resume(id)), Board::Refusal::Kind::conflict);
  EXPECT_EQ(refused(board.retry_failed(id)), Board::Refusal::Kind::conflict);
  EXPECT_EQ(value(board.pause(id))["project"]["pause_reason"], "用户暂停");
  EXPECT_EQ(refused(board.pause(id)), Board::Refusal::Kind::conflict);
  EXPECT_EQ(refused(board.advance(id, 1, false)), Board::Refusal::Kind::conflict);
  EXPECT_EQ(value(board.resume(id))["project"]["status"], "running");
  EXPECT_EQ(refused(board.detail("cao_0000000000")), Board::Refusal::Kind::not_found);
}

TEST_F(BoardTest, AnotherWorkerTakesASecondTaskOfTheRole) {
  const std::string id = start({"在线点单", "取餐提醒"});
  value(board.advance(id, 2, false));  // designs done, first feature running
  // With an empty name the board makes one up from the role and a number. The new member starts on
  // the second feature, tasks[4], at once and without a step.
  Json d = value(board.add_worker(id, "backend", ""));
  EXPECT_EQ(d["members"].back()["name"], "后端 2号");
  EXPECT_EQ(d["tasks"][3]["status"], "running");
  EXPECT_EQ(d["tasks"][4]["status"], "running");

  // New members are appended, so the last entry is the one just added; its id is needed to remove
  // it again.
  const int added = d["members"].back()["id"];
  // Two kinds of refusal: conflict for a member who exists but cannot be taken off, invalid for a
  // role that add_worker does not accept.
  EXPECT_EQ(refused(board.remove_worker(id, 1)), Board::Refusal::Kind::conflict);
  EXPECT_EQ(refused(board.add_worker(id, "designer", "")), Board::Refusal::Kind::invalid);
  d = value(board.remove_worker(id, added));
  EXPECT_EQ(d["members"].size(), 5u);
  EXPECT_EQ(d["tasks"][4]["status"], "queued") << "its work goes back to the queue";

  EXPECT_EQ(value(board.set_voice(id, 2, "zh_male_wennuanahu_uranus_bigtts"))["member"]["voice_id"],
            "zh_male_wennuanahu_uranus_bigtts");
  EXPECT_EQ(refused(board.set_voice(id, 99, "x")), Board::Refusal::Kind::not_found);
}

TEST(Board, TimeMovesRunningProjectsOnAndAFullBoardMakesRoomOnlyFromFinishedOnes) {
  FakeClock clock;
  Board board(Board::Options{1000ms, 2, [&] { return clock.now; }});
  // std::get throws if the outcome is a refusal, which ends the test here instead of going on with
  // an empty id.
  const std::string a = std::get<Json>(board.start(plan_of({"a"}), "a"))["id"];
  const std::string b = std::get<Json>(board.start(plan_of({"b"}), "b"))["id"];
  EXPECT_EQ(std::get<Board::Refusal>(board.start(plan_of({"c"}), "c")).kind, Board::Refusal::Kind::full);

  // At 1000ms a step, 1500ms holds one whole step, enough to finish the first task and no more.
  clock.now += 1500ms;
  EXPECT_EQ(std::get<Json>(board.detail(a))["tasks"][0]["status"], "done");
  const auto paused = statuses(std::get<Json>(board.pause(b)));
  // Sixty steps' worth of time, far beyond what the 7 tasks of a one-goal project need, so only
  // the pause can explain why b has not moved.
  clock.now += 60s;
  EXPECT_EQ(std::get<Json>(board.detail(a))["project"]["status"], "done");
  EXPECT_EQ(statuses(std::get<Json>(board.detail(b))), paused) << "a paused project stands still";

  // The board is still at its limit of 2, but a is done and makes way. The paused b is unfinished
  // and stays, and the list shows the newest first.
  const std::string c = std::get<Json>(board.start(plan_of({"c"}), "c"))["id"];
  Json list = board.list()["projects"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], c);
  EXPECT_EQ(list[1]["id"], b);
}

// The board's projects kept in a state folder and read back, as after a
// restart of the service.
class BoardKept : public testing::Test {
 protected:
  test::TempDir top{"orvik-board-kept"};
  std::shared_ptr<StateFolder> folder = StateFolder::open(top.path() / "state").value();
  // Lines from the writer and, in one test, from restore() end up here. It is declared before the
  // writer, whose callback uses it, so it is destroyed after it.
  std::vector<std::string> said;
  FolderWriter writer{folder, [this](const std::string& line) { said.push_back(line); }};
  FakeClock clock;
  // A board takes these options when it is made, so a test that wants another limit changes
  // max_projects first.
  Board::Options options{1000ms, 4, [this] { return clock.now; }};

  // Until what was asked of the writer is on disk.
  void written() {
    std::promise<void> done;
    writer.after_pending([&done] { done.set_value(); });
    done.get_future().wait();
  }

  std::vector<std::pair<std::string, std::string>> files() {
    // Without this wait the folder could still lack a file, or hold an older state of it, while a
    // write is pending.
    written();
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& name : folder->names()) out.emplace_back(name, folder->read(name, Board::kFileCap).value());
    return out;
  }

  // Everything a client reads of a project.
  static Json seen(Board& board, const std::string& id) {
    // docs/requirements.md comes from the first task, so call this once that task is done; a
    // refusal of one of the five reads fails the test.
    return Json{{"detail", value(board.detail(id))},
                {"messages", value(board.messages(id))},
                {"evidence", value(board.evidence(id))},
                {"report", value(board.report(id))},
                {"file", value(board.file(id, "docs/requirements.md"))}};
  }
};

TEST_F(BoardKept, AProjectReadBackGoesOnAsTheOneItWasKeptFrom) {
  Board board(options, &writer);
  const std::string id = value(board.start(plan_of({"在线点单", "取餐提醒"}), "s1"))["id"];
  // A step, a failure, a retry, an added member and a voice leave traces a fresh project lacks, so
  // the kept file has to carry them too.
  value(board.advance(id, 1, false));
  value(board.advance(id, 1, true));
  value(board.retry_failed(id));
  const int added = value(board.add_worker(id, "backend", "小周"))["members"].back()["id"];
  value(board.set_voice(id, added, "zh_male_wennuanahu_uranus_bigtts"));
  clock.now += 2500ms;  // two steps that time took, kept by no call

  Board again(options, &writer);
  // No line may come out of this: one would mean a skipped or forgotten project, or trouble
  // reported by the writer.
  again.restore(folder->path(), files(), [this](const std::string& line) { said.push_back(line); });
  EXPECT_EQ(said, std::vector<std::string>{});
  EXPECT_EQ(again.list(), board.list());
  EXPECT_EQ(seen(again, id), seen(board, id));
  // Both boards get the same calls at the same clock time, with half a step left over from the
  // 2500ms, so a difference in how either counts time would show after the jump.
  value(board.pause(id));
  value(again.pause(id));
  value(board.resume(id));
  value(again.resume(id));
  clock.now += 60s;
  EXPECT_EQ(seen(again, id), seen(board, id));
  EXPECT_EQ(seen(again, id)["detail"]["project"]["status"], "done");
}

TEST_F(BoardKept, AFileThatHoldsNoProjectItCouldHaveWrittenIsSkippedWithOneLine) {
  Board board(options, &writer);
  const std::string id = value(board.start(plan_of({"在线点单"}), "s1"))["id"];
  const auto kept = files();
  ASSERT_EQ(kept.size(), 1u);
  // The starting point of the cases below. Each changes one thing in a copy of it, so a refusal
  // can be put down to that change.
  const Json good = read_own_json(kept[0].second);
  struct Case {
    std::string what;
    std::function<void(nlohmann::json&)> change;
  };
  const std::vector<Case> cases = {
      {"another format", [](nlohmann::json& f) { f["format"] = "someone-elses"; }},
      {"another version", [](nlohmann::json& f) { f["version"] = 2; }},
      {"another project's id", [](nlohmann::json& f) { f["project_id"] = "cao_0000000000"; }},
      {"no project", [](nlohmann::json& f) { f.erase("project"); }},
      {"an unknown status", [](nlohmann::json& f) { f["project"]["status"] = "dreaming"; }},
      {"a team without its core", [](nlohmann::json& f) { f["project"]["members"].erase(0); }},
      {"a member of no role", [](nlohmann::json& f) { f["project"]["members"][0]["role"] = "boss"; }},
      {"a task of an unknown status", [](nlohmann::json& f) { f["project"]["tasks"][0]["status"] = "lost"; }},
      {"a decision without detail", [](nlohmann::json& f) { f["project"]["evidence"][0].erase("detail"); }},
      {"a delivered file that is no text", [](nlohmann::json& f) { f["project"]["files"]["x.md"] = 5; }},
      {"a time before zero", [](nlohmann::json& f) { f["project"]["created_ms"] = -1; }},
  };
  for (const Case& c : cases) {
    nlohmann::json file = good;
    c.change(file);
    std::vector<std::string> lines;
    // No writer is given, so these boards cannot touch the folder the fixture keeps.
    Board again(options, nullptr);
    // The test makes no folder /kept; the contents are handed over directly, and the path is
    // expected back in the reported line.
    again.restore("/kept", {{kept[0].first, file.dump()}}, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(refused(again.detail(id)), Board::Refusal::Kind::not_found) << c.what;
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_TRUE(lines[0].starts_with("skipped /kept/" + kept[0].first + ": ")) << lines[0];
  }
}

TEST_F(BoardKept, AFullBoardsOldestFinishedProjectGoesFilesAndAllAndNoMoreAreReadBackThanItHolds) {
  options.max_projects = 2;
  Board board(options, &writer);
  const std::string a = value(board.start(plan_of({"a"}), "a"))["id"];
  // The second between starts gives the projects different ages, which decides below which one is
  // dropped.
  clock.now += 1s;
  const std::string b = value(board.start(plan_of({"b"}), "b"))["id"];
  // Twenty steps finish a while b has had time for one step only, so a is the one that can make
  // way for c.
  value(board.advance(a, 20, false));
  clock.now += 1s;
  const std::string c = value(board.start(plan_of({"c"}), "c"))["id"];
  std::set<std::string> names;
  for (const auto& [name, text] : files()) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{b + ".json", c + ".json"}));

  options.max_projects = 1;
  // Reading back is stricter than starting: with room for one, the older b is dropped although it
  // is unfinished, and its file goes too, leaving one in the folder.
  Board smaller(options, &writer);
  std::vector<std::string> lines;
  smaller.restore(folder->path(), files(), [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(lines, std::vector<std::string>{"forgot the project " + b + ": more than 1 were kept"});
  EXPECT_EQ(refused(smaller.detail(b)), Board::Refusal::Kind::not_found);
  EXPECT_EQ(value(smaller.detail(c))["project"]["id"], c);
  EXPECT_EQ(files().size(), 1u);
}

}  // namespace
}  // namespace orvik::interview
