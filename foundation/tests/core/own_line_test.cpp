// Lines appended in a folder others may write to: only to a regular file of
// this user, never through a link, a new file owner-only.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/temp_folder.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

TEST(OwnLine, AppendsToAnOwnFileCreatedOwnerOnly) {
  TempDir dir("own-line");
  fs::path log = dir.path() / "agent.log";
  append_own_line(log, "[a] one");
  append_own_line(log, "[a] two");
  EXPECT_EQ(read_text(log), "[a] one\n[a] two\n");
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(OwnLine, RefusesLinksAndWhatIsNotARegularFile) {
  TempDir dir("own-line");
  fs::path target = dir.path() / "victim";
  write_text(target, "kept\n");
  fs::create_symlink(target, dir.path() / "link.log");
  append_own_line(dir.path() / "link.log", "planted");
  EXPECT_EQ(read_text(target), "kept\n") << "written through a link";

  fs::path fifo = dir.path() / "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  append_own_line(fifo, "stuck?");  // returns at once, nothing written

  fs::create_directory(dir.path() / "folder.log");
  append_own_line(dir.path() / "folder.log", "x");
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder.log"));
}

TEST(OwnLine, RefusesAFileOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  TempDir dir("own-line");
  fs::path theirs = dir.path() / "theirs.log";
  write_text(theirs, "");
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  append_own_line(theirs, "x");
  EXPECT_EQ(read_text(theirs), "");
}

}  // namespace
}  // namespace orvik::test
