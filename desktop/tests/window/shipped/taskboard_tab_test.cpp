// The task board in the real console window against the real interview
// service: a project kicked off through the console's interview proxy, then
// shown, given a voice, paused and resumed through its task-board proxy; a
// delivered file saved where the user chooses.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "shipped/console_steps.h"
#include "shipped/task_board_steps.h"
#include "support/service_process.h"
#include "support/settings_env.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(TaskBoardTab, AProjectFromTheServiceShownGivenAVoicePausedAndResumed) {
  ServiceProcess service({"--board-step-ms", "0"});
  PageDriver page({.api_base = "http://127.0.0.1:" + std::to_string(service.port()),
                   .env = {{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}}});
  wait_until_ready(page);
  Result<json> project = kick_off_project(page);
  ASSERT_TRUE(project.ok()) << project.error();
  // The first voice that was not rejected will do; with none, find gives undefined and the script
  // throws here instead of failing later at the select.
  std::string voice = page.eval(R"JS(
    const { voices } = await window.__ORVIK_DESKHOST__.invoke('interview_api', { method: 'GET', path: '/voices' });
    return voices.find((v) => v.status !== 'rejected').voice_id;)JS")
                          .get<std::string>();

  open_tab(page, "CAO 任务");
  page.wait_for("document.querySelector('[data-testid=cao-columns]')");
  // The kickoff helper has already advanced the work by two steps, so all three columns should
  // hold a task without waiting for more work.
  EXPECT_GE(column_count(page, "done"), 1);
  EXPECT_GE(column_count(page, "running"), 1);
  EXPECT_GE(column_count(page, "queued"), 1);
  page.wait_for("document.querySelector('[data-testid=cao-messages]')");

  // Choosing a voice starts a change that the page has to finish: the wait asks for a select that
  // shows the voice and is enabled again. The id goes through json dump so that it becomes a
  // quoted script literal.
  page.select("[data-testid=cao-voice-1]", voice);
  page.wait_for("(() => { const s = document.querySelector('[data-testid=cao-voice-1]'); return s.value === " +
                json(voice).dump() + " && !s.disabled; })()");
  page.click("[data-testid=cao-pause-btn]");
  page.wait_for("document.querySelector('[data-testid=cao-resume-btn]')");
  page.screenshot("taskboard-paused");
  page.click("[data-testid=cao-resume-btn]");
  page.wait_for("document.querySelector('[data-testid=cao-pause-btn]')");
  page.click("[data-testid=cao-file-1-0]");
  page.wait_for("document.querySelector('[data-testid=cao-file-view]')");
  page.screenshot("taskboard-file");
  // querySelector's null arrives as a JSON null, so this passes when the board shows no error
  // element.
  EXPECT_EQ(page.eval("return document.querySelector('[data-testid=cao-error]');"), nullptr);

  // the tasks move on while the file is open: its 下载 stays where the pointer is, and Esc closes the view
  const std::string where = R"JS(
    const r = document.querySelector('[data-testid=cao-file-download]').getBoundingClientRect();
    return [r.x, r.y, r.width, r.height];)JS";
  // The button's place and size before the board moves; all four numbers must come back unchanged
  // after each step.
  const json before = page.eval(where);
  for (int step = 1; step <= 3; ++step) {
    // The count is read before the advance, so the wait below is for a strictly higher one: with 1
    // task done it ends at 2 or more. Comparing the rectangle without that wait could measure the
    // board before it was redrawn.
    const int done = column_count(page, "done");
    page.eval("await window.__ORVIK_DESKHOST__.invoke('cao_api', { path: `/projects/${encodeURIComponent(" +
              project->dump() + ")}/advance`, method: 'POST', body: { steps: 1 } });");
    page.wait_for(
        "Number(document.querySelector('[data-testid=cao-col-done] .cao-column-head .cao-faint').textContent) > " +
        std::to_string(done));
    EXPECT_EQ(page.eval(where), before) << "下载 after the board moved on " << step << " step(s)";
  }
  // Focus is put inside the file view first, so that Escape is pressed from there and not from
  // whatever held focus before.
  page.eval("document.querySelector('[data-testid=cao-file-download]').focus();");
  page.press_key("Escape");
  page.wait_for("!document.querySelector('[data-testid=cao-file-view]')");
  page.expect_no_problems("on the task board");
}

// The file view's note once it is not empty.
std::string file_note(PageDriver& page) {
  // wait_for hands back the value that ended the wait, so a missing or empty note keeps it
  // polling. A note left by an earlier save ends it at once, which is why later saves wait for
  // their own text.
  return page.wait_for("document.querySelector('[data-testid=cao-file-note]')?.textContent").get<std::string>();
}

std::string saved_to(const fs::path& path) { return "已保存到 " + path.string(); }

// lstat looks at the name itself and not at a link's target, and the mask drops the file type but
// keeps the permission and set-id bits. A missing file gives 0, which cannot pass for 0600.
mode_t permissions(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The file view's 下载: the dialog opens in the user's download folder, a
// saved file holds the bytes the board showed, owner-only; a file already
// there is replaced only when the user says so; a name that is no regular
// file is refused with its reason, never reported saved.
TEST(TaskBoardTab, ADeliveredFileSavedWhereTheUserChoosesAndNothingReplacedUnasked) {
  ServiceProcess service({"--board-step-ms", "0"});
  TempHome home;
  const fs::path downloads = home.root() / "下载";
  fs::create_directories(downloads);
  // Written before the console starts, so the folder setting is in place whenever the console
  // looks it up. The home is declared before the page because the page keeps using it until it is
  // destroyed.
  write_text(home.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
  PageDriver page({.api_base = "http://127.0.0.1:" + std::to_string(service.port()),
                   .env = {{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}},
                   .home = &home});
  wait_until_ready(page);
  Result<json> project = kick_off_project(page);
  ASSERT_TRUE(project.ok()) << project.error();
  open_tab(page, "CAO 任务");
  const std::string path = open_delivered_file(page, 1, 0);
  // The expected bytes are fetched through the same proxy the page uses. Id and path are first
  // quoted as script literals and then URL-encoded, so a slash or a non-ASCII letter in the path
  // stays within its query value.
  const std::string content =
      page.eval("return (await window.__ORVIK_DESKHOST__.invoke('cao_api', { path: `/projects/${encodeURIComponent(" +
                project->dump() + ")}/file?path=${encodeURIComponent(" + json(path).dump() + ")}` })).content;")
          .get<std::string>();
  // An empty file would let the later content checks pass without showing that anything was
  // written.
  ASSERT_FALSE(content.empty()) << path;

  page.click("[data-testid=cao-file-download]");
  json dialog = page.save_dialog();
  EXPECT_EQ(dialog["folder"], downloads.string()) << dialog;
  EXPECT_EQ(dialog["suggested"], fs::path(path).filename().string()) << dialog;
  const fs::path target = downloads / "交付文件.md";
  page.save_as(target);
  EXPECT_EQ(file_note(page), saved_to(target));
  EXPECT_EQ(read_text(target), content);
  EXPECT_EQ(permissions(target), 0600u) << std::oct << permissions(target);
  page.screenshot("taskboard-file-saved");

  const fs::path mine = downloads / "mine.md";
  write_text(mine, "the user's own notes");
  page.click("[data-testid=cao-file-download]");
  page.save_as(mine);
  // Keep answers only the question about replacing; the save dialog is still open behind it and
  // has to be cancelled before the page reports the outcome.
  page.answer_overwrite(Overwrite::Keep);
  page.cancel_save();
  page.wait_for("document.querySelector('[data-testid=cao-file-note]')?.textContent === '保存已取消（未创建文件）'");
  EXPECT_EQ(read_text(mine), "the user's own notes");

  page.click("[data-testid=cao-file-download]");
  page.save_as(mine);
  page.answer_overwrite(Overwrite::Replace);
  // Waits for this exact note, since file_note could return the cancelled save's note while it is
  // still shown.
  page.wait_for("document.querySelector('[data-testid=cao-file-note]')?.textContent === " +
                json(saved_to(mine)).dump());
  EXPECT_EQ(read_text(mine), content);

  const fs::path pipe = downloads / "pipe.md";
  // A named pipe exists under the chosen name but is no regular file, so even the user's consent
  // to replace it must end in a refusal.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  page.click("[data-testid=cao-file-download]");
  page.save_as(pipe);
  page.answer_overwrite(Overwrite::Replace);
  // The note of the save before may still be on show; waiting for the failure's opening words
  // makes sure the full comparison below reads the new one.
  page.wait_for("document.querySelector('[data-testid=cao-file-note]')?.textContent.startsWith('下载失败：')");
  EXPECT_EQ(file_note(page), "下载失败：IO: 目标不是普通文件（拒绝覆盖）: " + pipe.string());
  EXPECT_TRUE(fs::is_fifo(pipe));

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(downloads)) left.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order. Sorted by bytes, the ASCII names come before the
  // Chinese one, as in the expected list.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"mine.md", "pipe.md", "交付文件.md"})) << "side files left behind";
  // "run" is the runtime folder that window_test_env makes in this home; it is searched at every
  // depth for partly written downloads.
  for (const auto& entry : fs::recursive_directory_iterator(home.root() / "run"))
    EXPECT_FALSE(entry.path().filename().string().starts_with("download-"))
        << "a download's staging left: " << entry.path();
  page.expect_no_problems("while saving a delivered file");
}

}  // namespace
}  // namespace orvik::test
