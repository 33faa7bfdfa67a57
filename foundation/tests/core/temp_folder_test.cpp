// The temporary folder and fresh private folders in it.
#include "core/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "support/temp_dir.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// TMPDIR as given for the test's length.
class ScopedTmpdir {
 public:
  // A null `value` removes TMPDIR, which is a different state from setting it to an empty text;
  // the cases below try both.
  explicit ScopedTmpdir(const char* value) {
    // The old value is copied before any change, because the pointer from getenv may no longer
    // hold it after setenv or unsetenv.
    if (const char* before = std::getenv("TMPDIR")) before_ = before;
    if (value != nullptr) {
      ::setenv("TMPDIR", value, 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  // A variable that was unset before is removed again, not left as an empty text, so later tests
  // in this process see the environment unchanged.
  ~ScopedTmpdir() {
    if (before_) {
      ::setenv("TMPDIR", before_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  // No value means TMPDIR was unset; an empty string means it was set but empty.
  std::optional<std::string> before_;
};

TEST(TempFolder, IsTmpdirOnlyWhenItIsAnAbsolutePath) {
  struct Case {
    const char* tmpdir;
    const char* folder;
  } cases[] = {
      {"/var/tmp/mine", "/var/tmp/mine"},
      {nullptr, "/tmp"},
      {"", "/tmp"},
      {"relative/tmp", "/tmp"},  // another folder for each working folder
      {"./tmp", "/tmp"},
  };
  for (const Case& c : cases) {
    ScopedTmpdir tmpdir(c.tmpdir);
    EXPECT_EQ(temp_folder(), fs::path(c.folder)) << (c.tmpdir ? c.tmpdir : "unset");
  }
}

TEST(ScratchFolder, IsFreshPrivateAndGoesWithAllItHolds) {
  TempDir parent("scratch");
  fs::path made;
  {
    auto folder = ScratchFolder::create("orvik-unit", parent.path());
    ASSERT_TRUE(folder.ok()) << folder.error();
    made = folder->path();
    EXPECT_EQ(made.parent_path(), parent.path());
    EXPECT_TRUE(made.filename().string().starts_with("orvik-unit-"));
    struct stat st {};
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nested content makes the final check cover a recursive removal, since rmdir alone fails on a
    // folder that is not empty.
    fs::create_directories(made / "deep" / "er");
    std::ofstream(made / "deep" / "er" / "file") << "x";
    auto second = ScratchFolder::create("orvik-unit", parent.path());
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second->path(), made);
    // From here `moved` holds the folder, while the moved-from result lives on to the end of the
    // block.
    ScratchFolder moved = std::move(folder).value();
    EXPECT_EQ(moved.path(), made);
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::is_empty(parent.path()));
  // A missing parent is not created: the call fails with the system's text for ENOENT.
  auto refused = ScratchFolder::create("orvik-unit", parent.path() / "missing");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "No such file or directory");
}

}  // namespace
}  // namespace orvik::test
