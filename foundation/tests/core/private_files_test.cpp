// Owner-only folders, crash-safe replacement of a file's content (through
// symbolic links too) and bounded reading.
#include "core/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "support/temp_home.h"
#include "support/text_files.h"

namespace orvik::test {
namespace {

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(PrivateFiles, FoldersAreCreatedOwnerOnly) {
  TempHome home;
  auto folder = home.root() / "a" / "b" / "c";
  EXPECT_TRUE(create_private_folders(folder));
  for (const auto& p : {home.root() / "a", home.root() / "a" / "b", folder}) EXPECT_EQ(mode_of(p), 0700u) << p;
  EXPECT_TRUE(create_private_folders(folder)) << "an existing folder is fine";
  write_text(home.root() / "file", "x");
  EXPECT_FALSE(create_private_folders(home.root() / "file" / "sub"));
}

// A folder claimed is this user's own and only this user may open it: a
// missing one is made, a wider one narrowed; a link, or anything but a
// folder, is refused and left as it was.
TEST(PrivateFiles, AClaimedFolderIsOnlyThisUsersOrRefused) {
  TempHome home;
  const std::filesystem::path elsewhere = home.root() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0755);
  struct Case {
    const char* what;
    std::filesystem::path folder;
    void (*make)(const std::filesystem::path& folder, const std::filesystem::path& elsewhere);
    bool claimed;
  };
  const Case cases[] = {
      {"missing", home.root() / "new" / "data", [](const auto&, const auto&) {}, true},
      {"open to all", home.root() / "wide",
       [](const auto& f, const auto&) {
         std::filesystem::create_directory(f);
         ::chmod(f.c_str(), 0777);
       },
       true},
      {"readable by others", home.root() / "readable",
       [](const auto& f, const auto&) {
         std::filesystem::create_directory(f);
         ::chmod(f.c_str(), 0755);
       },
       true},
      {"a link to a folder", home.root() / "link",
       [](const auto& f, const auto& other) { std::filesystem::create_directory_symlink(other, f); }, false},
      {"a file", home.root() / "file", [](const auto& f, const auto&) { write_text(f, "x"); }, false},
  };
  for (const Case& c : cases) {
    c.make(c.folder, elsewhere);
    EXPECT_EQ(claim_private_folder(c.folder), c.claimed) << c.what;
    if (c.claimed) {
      EXPECT_EQ(mode_of(c.folder), 0700u) << c.what;
    }
  }
  EXPECT_EQ(mode_of(elsewhere), 0755u) << "a link's folder is not changed";
}

TEST(PrivateFiles, ReplacingContentLeavesOnlyTheNewFileOwnerOnly) {
  TempHome home;
  auto path = home.root() / "settings.json";
  write_text(path, std::string(10000, 'o'));
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(replace_file_contents(path, "new content").ok());
  EXPECT_EQ(read_text(path), "new content");
  EXPECT_EQ(mode_of(path), 0600u);
  ASSERT_TRUE(replace_file_contents(home.root() / "fresh.key", "").ok());
  EXPECT_EQ(read_text(home.root() / "fresh.key"), "");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home.root())) ++entries;
  EXPECT_EQ(entries, 5u) << ".config, .local, tmp and the two files; no temporary left";

  auto missing = replace_file_contents(home.root() / "no-folder" / "x", "y");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  std::filesystem::create_directories(home.root() / "a-folder");
  EXPECT_EQ(replace_file_contents(home.root() / "a-folder", "y").error(), "Is a directory");
}

// The names in `folder`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A file reached through symbolic links gets the new content where the
// chain ends, in that folder's temporary file; every link stays as it was.
// A chain that ends nowhere usable fails and changes nothing.
TEST(PrivateFiles, ReplacingThroughLinksWritesWhereTheChainEnds) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // under `settings`: name, target as written
    std::optional<std::string> error;                        // else the content lands in elsewhere/real.json
  };
  const Case cases[] = {
      {"relative, another folder", {{"config.json", "../elsewhere/real.json"}}, std::nullopt},
      {"a chain, the last one absolute", {{"config.json", "hop"}, {"hop", "{elsewhere}/real.json"}}, std::nullopt},
      {"dangling: the target is created", {{"config.json", "../elsewhere/real.json"}}, std::nullopt},
      {"a loop", {{"config.json", "hop"}, {"hop", "config.json"}}, "Too many levels of symbolic links"},
      {"dangling into no folder", {{"config.json", "../nowhere/real.json"}}, "No such file or directory"},
      {"to a folder", {{"config.json", "../elsewhere"}}, "Is a directory"},
  };
  for (const Case& c : cases) {
    TempHome home;
    const fs::path settings = home.root() / "settings";
    const fs::path elsewhere = home.root() / "elsewhere";
    fs::create_directories(settings);
    fs::create_directories(elsewhere);
    if (!std::string_view(c.name).starts_with("dangling")) write_text(elsewhere / "real.json", "old");
    for (auto [name, target] : c.links) {
      if (auto at = target.find("{elsewhere}"); at != std::string::npos) target.replace(at, 11, elsewhere.string());
      fs::create_symlink(target, settings / name);
    }
    const auto settings_before = names_in(settings);
    const auto elsewhere_before = names_in(elsewhere);

    Status replaced = replace_file_contents(settings / "config.json", "new");
    if (c.error) {
      ASSERT_FALSE(replaced.ok()) << c.name;
      EXPECT_EQ(replaced.error(), *c.error) << c.name;
      EXPECT_EQ(names_in(elsewhere), elsewhere_before) << c.name;
      if (fs::exists(elsewhere / "real.json")) {
        EXPECT_EQ(read_text(elsewhere / "real.json"), "old") << c.name;
      }
    } else {
      ASSERT_TRUE(replaced.ok()) << c.name << ": " << replaced.error();
      EXPECT_EQ(read_text(elsewhere / "real.json"), "new") << c.name;
      EXPECT_EQ(mode_of(elsewhere / "real.json"), 0600u) << c.name;
      EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"real.json"}) << c.name << ": no temporary left";
    }
    EXPECT_EQ(names_in(settings), settings_before) << c.name << ": nothing new beside the links";
    for (auto [name, target] : c.links) {
      if (auto at = target.find("{elsewhere}"); at != std::string::npos) target.replace(at, 11, elsewhere.string());
      ASSERT_TRUE(fs::is_symlink(settings / name)) << c.name << ": " << name;
      EXPECT_EQ(fs::read_symlink(settings / name), target) << c.name << ": " << name;
    }
  }
}

TEST(PrivateFiles, ReadingGivesNothingForMissingOrInvalidText) {
  TempHome home;
  write_text(home.root() / "ok", "中文\n");
  write_text(home.root() / "bad", "\xC0\x80");
  EXPECT_EQ(read_utf8_file(home.root() / "ok", 100), "中文\n");
  EXPECT_EQ(read_whole_file(home.root() / "bad", 100), "\xC0\x80");
  EXPECT_EQ(read_utf8_file(home.root() / "bad", 100), std::nullopt);
  EXPECT_EQ(read_whole_file(home.root() / "missing", 100), std::nullopt);
  EXPECT_EQ(read_whole_file(home.root(), 100), std::nullopt) << "a folder is not a file";
}

// Only a regular file is read, never waited on (a FIFO no one writes to) or
// read without end (a device), and no further than the cap: the whole file
// when it fits, else nothing; the tail keeps the whole lines of its stretch.
TEST(PrivateFiles, ReadingTakesOnlyRegularFilesUpToTheCap) {
  namespace fs = std::filesystem;
  TempHome home;
  struct Case {
    const char* name;
    std::optional<std::string> text;  // a regular file; else one of the specials below
    std::optional<std::string> whole;
    std::optional<std::string> tail;
  };
  const Case cases[] = {
      {"exactly the cap", "1234567\n", "1234567\n", "1234567\n"},
      {"one byte past the cap", "a\n345678\n", std::nullopt, "345678\n"},
      {"a line starting right at the stretch", "abc\n1234567\n", std::nullopt, "1234567\n"},
      {"no line break in the stretch", "0123456789", std::nullopt, ""},
      {"empty", "", "", ""},
      {"fifo", std::nullopt, std::nullopt, std::nullopt},
      {"link-to-dev-zero", std::nullopt, std::nullopt, std::nullopt},
      {"folder", std::nullopt, std::nullopt, std::nullopt},
  };
  ASSERT_EQ(::mkfifo((home.root() / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", home.root() / "link-to-dev-zero");
  fs::create_directory(home.root() / "folder");
  for (const Case& c : cases) {
    fs::path path = home.root() / c.name;
    if (c.text) write_text(path, *c.text);
    EXPECT_EQ(read_whole_file(path, 8), c.whole) << c.name;
    EXPECT_EQ(read_utf8_tail(path, 8), c.tail) << c.name;
  }
}

}  // namespace
}  // namespace orvik::test
