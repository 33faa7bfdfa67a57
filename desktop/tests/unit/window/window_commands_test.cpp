// The window and dialog commands: end to end through the headless runner,
// and against a scripted shell for what the runner cannot stage (a missing
// main window, a refusing shell, odd dialog answers).
#include <gtest/gtest.h>

#include <deque>

#include "app/app.h"
#include "app/pick_save_path.h"
#include "commands/dispatcher.h"
#include "startup/build_context.h"
#include "startup/command_table.h"
#include "support/blank_states.h"
#include "support/cmd_runner.h"
#include "support/temp_home.h"

namespace orvik::test {
namespace {

using nlohmann::json;

TEST(WindowCommands, ThemeTitleAndHidingThroughTheRunner) {
  TempHome home;
  struct Case {
    json args;
    json reply;
  } cases[] = {
      {{{"theme", "light"}}, {{"ok", nullptr}}},
      {{{"theme", "dark"}}, {{"ok", nullptr}}},
      {{{"theme", ""}}, {{"err", "ARGS_INVALID: theme 非法"}}},
      {{{"theme", "Dark"}}, {{"err", "ARGS_INVALID: theme 非法"}}},
      {{{"theme", " dark"}}, {{"err", "ARGS_INVALID: theme 非法"}}},
      {{{"theme", 3}},
       {{"err", "invalid args `theme` for command `win_set_theme`: invalid type: integer `3`, expected a string"}}},
  };
  std::vector<json> requests;
  for (const Case& c : cases) requests.push_back(request("win_set_theme", c.args));
  requests.push_back(request("win_minimize_to_tray"));
  CmdRun run = run_cmd(requests, {.env = home.env()});
  auto replies = run.replies();
  // A hard stop, since the loop below indexes the replies by case and a short list would be read
  // past its end.
  ASSERT_EQ(replies.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(replies[i], cases[i].reply) << cases[i].args;
  EXPECT_EQ(replies.back(), json({{"ok", nullptr}}));
  auto titles = run.shell_actions("set_title");
  // Six theme requests yield two title changes. "Dark" and " dark" are refused like the empty
  // string, so the value is matched exactly, with neither case folding nor trimming, and a refused
  // theme never reaches the shell.
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0]["title"], "orvik 桌面指挥台（light）");
  EXPECT_EQ(titles[1]["title"], "orvik 桌面指挥台（dark）");
  EXPECT_EQ(run.shell_actions("hide").size(), 1u);
}

TEST(WindowCommands, OpenFileDialogThroughTheRunner) {
  TempHome home;
  // The first title is padded but not blank. The second holds only a space, an ideographic space
  // (U+3000) and a tab, and counts as missing, so Unicode blanks are treated like ASCII ones.
  std::vector<json> requests = {request("dialog_pick_file", {{"title", "  选择文件  "}}),
                                request("dialog_pick_file", {{"title", " \u3000\t"}})};
  CmdRun picked = run_cmd(requests, {.flags = {"--pick-file", "/srv/data/a b.txt"}, .env = home.env()});
  EXPECT_EQ(picked.replies(),
            (std::vector<json>{{{"ok", "/srv/data/a b.txt"}}, {{"err", "ARGS_INVALID: title 必填"}}}));
  auto dialogs = picked.shell_actions("pick_file");
  // One dialog for two requests: the blank title is refused before the shell is asked. The
  // accepted title arrives with its padding, so trimming serves the check alone.
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]["title"], "  选择文件  ");

  // Without --pick-file the runner's dialog gives no path, and the command reports that as a
  // successful null rather than an error.
  CmdRun cancelled = run_cmd({requests[0]}, {.env = home.env()});
  EXPECT_EQ(cancelled.replies(), (std::vector<json>{{{"ok", nullptr}}}));
}

// The usage text (printed by --help, and on a bad flag) names both answers.
TEST(WindowCommands, UsageNamesBothDialogAnswers) {
  // --pick-save without its PATH is the bad flag here, which ends the runner with exit code 2 and
  // the usage on stderr.
  CmdRun usage = run_cmd({}, {.flags = {"--pick-save"}});
  EXPECT_EQ(usage.exit_code, 2);
  for (const char* flag : {"--pick-file PATH", "--pick-save PATH"})
    EXPECT_NE(usage.stderr_text.find(flag), std::string::npos) << flag;
}

// A shell whose window may be missing, whose window calls may be refused and
// whose dialogs answer from a script.
class ScriptedShell : public DesktopPort {
 public:
  bool window = true;
  std::optional<std::string> refusal;
  // Each dialog call takes one answer from the front. A test must queue at least as many as it
  // opens dialogs, because front() on an empty deque is undefined.
  std::deque<Result<std::optional<std::string>>> answers;
  std::vector<std::string> shown;  // dialog titles and pre-filled names

  void emit(std::string_view, const json&) override {}
  bool has_window(std::string_view label) override { return window && label == "main"; }
  Status eval_script(std::string_view, std::string_view) override { return act(); }
  Status set_title(std::string_view, std::string_view) override { return act(); }
  Status hide(std::string_view) override { return act(); }
  Status show(std::string_view) override { return act(); }
  Status unminimize(std::string_view) override { return act(); }
  Status focus(std::string_view) override { return act(); }
  Result<std::optional<std::string>> pick_file(std::string_view title) override {
    shown.emplace_back(title);
    return next();
  }
  Result<std::optional<std::string>> save_dialog(std::string_view title, std::string_view name) override {
    // Title and name are joined by a bar so that one string comparison covers both; an empty name
    // leaves the bar at the end, as in "标题|".
    shown.push_back(std::string(title) + "|" + std::string(name));
    return next();
  }
  void exit(int) override {}

 private:
  // The window calls that return a Status all end here, so setting `refusal` makes every one of
  // them fail with the same text until it is reset.
  Status act() {
    if (refusal) return fail(*refusal);
    return done();
  }
  Result<std::optional<std::string>> next() {
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class ScriptedWindow : public ::testing::Test {
 protected:
  // No shared state: these commands read none.
  ScriptedWindow() : app_(app_context(), shell_, runtime_, test::blank_states()), dispatcher_(app_, command_table()) {}

  // Turns the callback reply into a return value. It works only for commands that reply before
  // invoke() returns: the callback writes to a local by reference, and an `out` still empty would
  // be dereferenced.
  Reply call(const std::string& name, json args) {
    std::optional<Reply> out;
    Call c{name, std::move(args), "main", [&out](Reply r) { out = std::move(r); }};
    EXPECT_TRUE(dispatcher_.invoke(c));
    return std::move(*out);
  }
  static json of(const Reply& r) { return r.ok() ? json{{"ok", r.value()}} : json{{"err", r.error()}}; }

  // The order matters: app_ is constructed with shell_ and runtime_, and dispatcher_ with app_.
  // Members are built in this order and destroyed in reverse, so none outlives what it was given.
  ScriptedShell shell_;
  Runtime runtime_;
  App app_;
  Dispatcher dispatcher_;
};

TEST_F(ScriptedWindow, MissingWindowAndRefusingShell) {
  // With no main window the theme and tray commands still succeed, while the dialog command fails.
  // The empty `shown` proves that this failure comes before the shell is asked for a dialog.
  shell_.window = false;
  EXPECT_EQ(of(call("win_set_theme", {{"theme", "dark"}})), json({{"ok", nullptr}}));
  EXPECT_EQ(of(call("win_minimize_to_tray", json::object())), json({{"ok", nullptr}}));
  EXPECT_EQ(of(call("dialog_pick_file", {{"title", "t"}})), json({{"err", "RUNTIME: 主窗口不存在"}}));
  EXPECT_TRUE(shell_.shown.empty());

  shell_.window = true;
  // The shell's own text comes back unchanged from both window commands, without the "RUNTIME: "
  // prefix that a failed dialog gets.
  shell_.refusal = "window refused the change";
  EXPECT_EQ(of(call("win_set_theme", {{"theme", "light"}})), json({{"err", "window refused the change"}}));
  EXPECT_EQ(of(call("win_minimize_to_tray", json::object())), json({{"err", "window refused the change"}}));
}

TEST_F(ScriptedWindow, DialogAnswers) {
  // One answer for each of the three calls below. A failure gains the "RUNTIME: " prefix, the byte
  // FF, which is not valid UTF-8, comes back as U+FFFD (EF BF BD), and an empty optional becomes
  // null.
  shell_.answers = {fail("not a local path: https://x/y"), std::optional<std::string>("/tmp/\xFF.txt"),
                    std::optional<std::string>()};
  EXPECT_EQ(of(call("dialog_pick_file", {{"title", "t"}})), json({{"err", "RUNTIME: not a local path: https://x/y"}}));
  EXPECT_EQ(of(call("dialog_pick_file", {{"title", "t"}})), json({{"ok", "/tmp/\xEF\xBF\xBD.txt"}}));
  EXPECT_EQ(of(call("dialog_pick_file", {{"title", "t"}})), json({{"ok", nullptr}}));
}

TEST_F(ScriptedWindow, SaveDialogPrefillsTheTrimmedName) {
  // The failure text already carries its prefix here, and the last call expects it back as it is:
  // pick_save_path adds none of its own.
  shell_.answers = {std::optional<std::string>("/home/u/r.bin"), std::optional<std::string>(),
                    fail("RUNTIME: 主窗口不存在")};
  auto chosen = pick_save_path(app_, "标题", " \u3000r.bin\t");
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(**chosen, std::filesystem::path("/home/u/r.bin"));
  // A name of three spaces trims to nothing, yet the dialog still opens with an empty name, unlike
  // a blank title in dialog_pick_file.
  auto cancelled = pick_save_path(app_, "标题", "   ");
  ASSERT_TRUE(cancelled.ok());
  EXPECT_FALSE(cancelled->has_value());
  EXPECT_EQ(pick_save_path(app_, "标题", "x").error(), "RUNTIME: 主窗口不存在");
  EXPECT_EQ(shell_.shown, (std::vector<std::string>{"标题|r.bin", "标题|", "标题|x"}));
}

}  // namespace
}  // namespace orvik::test
