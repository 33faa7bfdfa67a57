// The page's browser storage outlives a quit in the console's data folder,
// which only its user may open, or it is not kept at all: it holds what
// takes an interview back after a quit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shipped/console_steps.h"
#include "support/settings_env.h"

namespace orvik::test {
namespace {

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The page's storage keeps the persona (and the open interview) across a
// quit in the console's data folder, which is made only its user's: one
// others may read is narrowed; one that is a link to elsewhere, or lies in a
// folder anyone may change, is not used, and then nothing the page kept
// outlives the run.
TEST(PageStorage, LivesInAFolderOnlyItsUserMayOpenElseNothingOutlivesTheRun) {
  enum class Made { OpenToRead, LinkElsewhere, InAFolderAnyoneMayChange };
  struct Case {
    const char* what;
    Made made;
    bool kept;  // whether the persona chosen outlives the quit
  };
  for (const Case& c : {Case{"a folder others may read", Made::OpenToRead, true},
                        Case{"a link to a folder elsewhere", Made::LinkElsewhere, false},
                        Case{"in a folder anyone may change", Made::InAFolderAnyoneMayChange, false}}) {
    SCOPED_TRACE(c.what);
    TempHome home;
    const std::filesystem::path data = data_folder_of(home);
    const std::filesystem::path elsewhere = home.root() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    std::filesystem::create_directories(data.parent_path());
    if (c.made == Made::LinkElsewhere) {
      std::filesystem::create_directory_symlink(elsewhere, data);
    } else {
      std::filesystem::create_directories(data);
      ::chmod(data.c_str(), 0755);
    }
    if (c.made == Made::InAFolderAnyoneMayChange) ::chmod(data.parent_path().c_str(), 0777);
    const auto persona = [&home] {
      PageDriver page({.home = &home});
      wait_until_ready(page);
      open_tab(page, "需求访谈");
      return page.eval("return document.querySelector('[data-testid=iv-avatar-toggle]').textContent;");
    };
    {
      PageDriver page({.home = &home});
      wait_until_ready(page);
      open_tab(page, "需求访谈");
      page.click("[data-testid=iv-avatar-toggle]");
      page.click("[data-testid=iv-avatar-tovan]");
      page.wait_for("document.querySelector('[data-testid=iv-avatar-toggle]').textContent === '⚙ 形象：Tovan'");
      page.process().send_signal(SIGTERM);
      EXPECT_EQ(page.process().exit_code(), 0);
    }
    EXPECT_EQ(persona(), c.kept ? "⚙ 形象：Tovan" : "⚙ 形象：Velka");
    if (c.made == Made::OpenToRead) {
      EXPECT_EQ(mode_of(data), 0700u) << "the folder the page's storage lies in";
    } else if (c.made == Made::LinkElsewhere) {
      EXPECT_TRUE(std::filesystem::is_symlink(data));
      // the audit log's folder is the settings' own; WebKit put nothing there
      std::vector<std::string> there;
      for (const auto& entry : std::filesystem::directory_iterator(elsewhere)) there.push_back(entry.path().filename());
      EXPECT_EQ(there, std::vector<std::string>({"logs"})) << "the page kept something through the link";
      EXPECT_EQ(mode_of(elsewhere), 0755u);
    }
  }
}

}  // namespace
}  // namespace orvik::test
