// The interview's plan exported in the real console window to a folder on a
// disk that is full: a small tmpfs the console alone sees, mounted in a mount
// namespace of its own by the program the test starts it through. The page
// says that the save failed and that another folder can be chosen, nothing
// of the file is left there, and saved again elsewhere the note names only
// the person's file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "shipped/console_steps.h"
#include "support/interview_answers.h"
#include "support/placed_console.h"
#include "support/service_process.h"
#include "support/settings_env.h"
#include "support/text_files.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kAlert = "(document.querySelector('.iv-inputbar [role=alert]')?.textContent ?? '')";
constexpr const char* kNotice = "(document.querySelector('.iv-alert-note span')?.textContent ?? '')";

// A program that starts `console` with a tmpfs of 64 KiB over `folder`, in a
// mount namespace of the console's own (the test runs as root).
fs::path on_a_small_disk(const fs::path& at, const fs::path& folder, const fs::path& console) {
  write_text(at,
             "#!/bin/sh\nexec /usr/bin/unshare --mount --propagation private /bin/sh -c "
             "'mount -t tmpfs -o size=64k,mode=0700 orvik-full \"$0\" && exec \"$1\"' '" +
                 folder.string() + "' '" + console.string() + "'\n");
  fs::permissions(at, fs::perms::owner_all);
  return at;
}

constexpr std::size_t kSmallDisk = 64 * 1024;

// Whether `folder` lies on the small tmpfs, and on nothing else: only that is ever filled.
bool on_the_small_disk(const fs::path& folder) {
  struct statfs disk {};
  return ::statfs(folder.c_str(), &disk) == 0 && disk.f_type == TMPFS_MAGIC &&
         static_cast<std::size_t>(disk.f_blocks) * disk.f_bsize <= kSmallDisk;
}

// Writes `path` until its disk is full, never more than the small disk holds; the bytes written.
std::size_t fill(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const std::string block(4096, 'x');
  std::size_t written = 0;
  while (written <= kSmallDisk) {
    ssize_t n = ::write(fd, block.data(), block.size());
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  return written;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(InterviewExport, APlanSavedOnAFullDiskSaysTheSaveFailedLeavesNothingAndSavesElsewhere) {
  ServiceProcess service;
  TempHome home;
  const fs::path full = home.root() / "full";
  const fs::path downloads = home.root() / "Downloads";
  fs::create_directories(full);
  fs::create_directories(downloads);
  const fs::path program =
      on_a_small_disk(home.root() / "on-a-small-disk", full, placed_console(home.root() / "checkout"));
  PageDriver page({.api_base = "http://127.0.0.1:" + std::to_string(service.port()),
                   .env = {{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}},
                   .home = &home,
                   .program = program});
  // the folder as the console (the process started, which became it) sees it, filled
  const fs::path seen = fs::path("/proc") / std::to_string(page.process().pid()) / "root" / full.relative_path();
  ASSERT_TRUE(on_the_small_disk(seen)) << seen << " is not the console's small disk";
  ASSERT_GT(fill(seen / "filler"), 0u) << "the console's small disk at " << seen;
  ASSERT_EQ(fill(seen / "more"), 0u) << "the console's small disk is not full";
  fs::remove(seen / "more");

  // an interview answered whole through the console's own command, taken up again by the page
  wait_until_ready(page);
  open_tab(page, "需求访谈");
  page.click("[data-testid=iv-start]");
  page.wait_for("document.querySelectorAll('.iv-msg-ai').length === 1", milliseconds(30000));
  ASSERT_TRUE(page.try_eval("const answers = " + json(kCoffeeShopAnswers).dump() + R"JS(;
      const session = sessionStorage.getItem('iv_session_id');
      for (const text of answers)
        await window.__ORVIK_DESKHOST__.invoke('interview_api', { method: 'POST', path: '/turn', body: { session_id: session, text } });
      return true;)JS",
                            milliseconds(90000))
                  .ok());
  page.reload();
  wait_until_ready(page);
  open_tab(page, "需求访谈");
  page.wait_for("document.querySelector('[data-testid=iv-progress] .iv-progress-count')?.textContent === '6/6'",
                milliseconds(30000));
  wait_for_the_plan(page);

  // saved where the disk is full: the save failed, and another folder can be chosen
  page.click(".iv-btn", "导出方案文档");
  page.save_as(full / "方案.md");
  const std::string alert = page.wait_for(std::string(kAlert) + " !== '' && " + kAlert).get<std::string>();
  EXPECT_EQ(
      alert,
      "方案文档没能保存：所选文件夹所在的磁盘已满（没有留下半截文件）——点「重新保存」换一个文件夹，或腾出空间后再存"
      "。重新保存");
  EXPECT_EQ(names_in(seen), std::vector<std::string>{"filler"}) << "what the failed save left on the full disk";
  page.screenshot("interview-export-full-disk");

  page.click(".iv-inputbar [role=alert] .iv-btn", "重新保存");
  const fs::path target = downloads / "咖啡店方案.md";
  page.save_as(target);
  const std::string notice =
      page.wait_for(std::string(kNotice) + ".startsWith('方案已导出') && " + kNotice).get<std::string>();
  // the person's file, and nothing of where the service keeps its own copy
  EXPECT_EQ(notice, "方案已导出——已保存到 " + target.string());
  const std::string markdown = page.eval(R"JS(
      const session = sessionStorage.getItem('iv_session_id');
      return (await window.__ORVIK_DESKHOST__.invoke('interview_api', { method: 'POST', path: '/' + session + '/export' })).markdown;)JS")
                                   .get<std::string>();
  EXPECT_EQ(read_text(target), markdown);
  EXPECT_EQ(page.eval(std::string("return ") + kAlert + ";"), "");
  page.expect_no_problems("while exporting the plan");
}

}  // namespace
}  // namespace orvik::test
