// avatar_extra_list through orvik-cmd.
#include <gtest/gtest.h>

#include "support/settings_env.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// These tests fill the avatars-extra folder and check what avatar_extra_list returns, with this
// helper building the expected entry: the id is "x_" plus the stem, and the path is absolute. The
// listing takes direct entries whose extension is .vrm in any letter case, sorted by name, and
// gives an empty list when the folder cannot be listed.
json avatar(const std::filesystem::path& folder, const std::string& stem, const std::string& file) {
  return {{"id", "x_" + stem}, {"name", stem}, {"path", (folder / file).string()}};
}

TEST(AvatarExtraList, ListsVrmFilesDirectlyInsideSortedByName) {
  TempHome home;
  auto folder = settings_folder(home) / "avatars-extra";
  auto options = settings_cmd_options(home);

  // Before the first start there is no folder; the start creates it.
  std::vector<json> requests = {request("avatar_extra_list")};
  EXPECT_EQ(run_cmd(requests, options).replies().at(0), json({{"ok", json::array()}}));
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // Six names qualify once dir.vrm is added. ".vrm" has no extension by the filesystem rules, the
  // name that is not UTF-8 is skipped, and sub/inner.vrm lies too deep.
  for (const char* name : {"Zed.vrm", "alpha.VRM", "beta.vrm.bak", "notes.txt", ".vrm", "model.v1.vrm", "b.vRm",
                           "x.vrma", "\xFF\xFE.vrm", "sub/inner.vrm", "Zed.Vrm"})
    write_text(folder / name, "glTF");
  std::filesystem::create_directories(folder / "dir.vrm");

  auto got = run_cmd(requests, options).replies().at(0)["ok"];
  ASSERT_EQ(got.size(), 6u) << got;
  // Names sort by byte value, so the capital Z comes before the lowercase a.
  EXPECT_EQ(got[0]["name"], "Zed");
  EXPECT_EQ(got[1]["name"], "Zed");
  EXPECT_EQ(got[2], avatar(folder, "alpha", "alpha.VRM"));
  EXPECT_EQ(got[3], avatar(folder, "b", "b.vRm"));
  EXPECT_EQ(got[4], avatar(folder, "dir", "dir.vrm")) << "the entry's kind is not examined";
  EXPECT_EQ(got[5], avatar(folder, "model.v1", "model.v1.vrm"));
  // Equal names keep the order the file system lists them in.
  std::vector<std::string> listing;
  // The iteration order is unspecified, so the test reads it from the same folder instead of
  // assuming one.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().stem() == "Zed") listing.push_back(entry.path().string());
  EXPECT_EQ(got[0]["path"], listing.at(0));
  EXPECT_EQ(got[1]["path"], listing.at(1));
  EXPECT_EQ(got[0]["id"], "x_Zed");
  EXPECT_EQ(got[1]["id"], "x_Zed");
}

TEST(AvatarExtraList, AnUnlistableFolderGivesAnEmptyList) {
  TempHome home;
  auto folder = settings_folder(home) / "avatars-extra";
  write_text(folder.parent_path() / "placeholder", "");
  // A regular file at this name can neither be listed nor be replaced by the folder that a start
  // would create.
  write_text(folder, "a file where the folder should be");
  EXPECT_EQ(run_cmd({request("avatar_extra_list")}, settings_cmd_options(home)).replies().at(0),
            json({{"ok", json::array()}}));
}

}  // namespace
}  // namespace orvik::test
