// The placement rule on real folders under the shared temporary folder, for
// this user and, when the tests run as root, for a throwaway user as well: a
// sticky folder keeps what belongs to the user or root safe in it; whatever
// another user could replace or add to is refused.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/descriptor_io.h"
#include "core/trusted_path.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// Ids need no account: the kernel compares numbers.
constexpr uid_t kThrowaway = 4242;
constexpr uid_t kNobody = 65534;
// rwxr-xr-x: every user may look, only the owner may change
constexpr fs::perms kOwnersOnly = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;

enum class Asked { program, folder };

std::string verdict(const fs::path& candidate, Asked asked) {
  auto trusted = asked == Asked::program ? trusted_program(candidate) : trusted_folder(candidate);
  return trusted ? "ok" : trusted.error();
}

// The verdict on `candidate` of a process of user `uid`: a child that takes
// that user's ids when it is not this one.
std::string verdict_of(uid_t uid, const fs::path& candidate, Asked asked = Asked::program) {
  if (uid == ::geteuid()) return verdict(candidate, asked);
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    bool became = ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
    write_all(out[1], became ? verdict(candidate, asked) : "could not become user " + std::to_string(uid));
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said = read_to_end(out[0], 1 << 16).value_or("unread");
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return said;
}

fs::path write_program(const fs::path& path, fs::perms perms = fs::perms::owner_all) {
  write_text(path, "#!/bin/sh\n");
  fs::permissions(path, perms);
  return path;
}

// A program in its own folder `name` of `parent`, both owned by `owner`.
fs::path program_of(uid_t owner, const fs::path& parent, const std::string& name) {
  fs::create_directories(parent / name);
  fs::path program = write_program(parent / name / "yaskel_server", kOwnersOnly);
  fs::permissions(program.parent_path(), kOwnersOnly);
  if (owner != ::geteuid()) {
    EXPECT_EQ(::chown(program.c_str(), owner, owner), 0);
    EXPECT_EQ(::chown(program.parent_path().c_str(), owner, owner), 0);
  }
  return program;
}

TEST(TrustedProgram, UnderAStickyFolderOnlyWhatAnotherUserCouldReplaceIsRefused) {
  const uid_t me = ::geteuid();
  const bool root = me == 0;
  TempDir top("placement", "/tmp");
  fs::permissions(top.path(), kOwnersOnly);
  fs::path sticky = sticky_folder(top.path() / "sticky");
  fs::path open = open_folder(top.path() / "open");
  fs::path open_program = write_program(open / "yaskel_server");
  const std::string shared = "文件夹 " + sticky.string() + " 可被同组或其他用户写入";

  struct Case {
    std::string what;
    uid_t asked_by;
    fs::path candidate;
    std::string verdict;
  };
  std::vector<Case> cases = {
      {"its own entry under the sticky folder", me, program_of(me, sticky, "by-me"), "ok"},
      {"a folder anyone may write to, not sticky", me, open_program,
       "文件夹 " + open.string() + " 可被同组或其他用户写入"},
  };
  if (root) {
    fs::path throwaway = program_of(kThrowaway, sticky, "by-throwaway");
    fs::path nobody = program_of(kNobody, sticky, "by-nobody");
    fs::path link = sticky / "link-by-nobody";
    fs::create_symlink(cases[0].candidate, link);
    ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
    std::vector<Case> more = {
        {"another user's entry under the sticky folder", me, throwaway,
         shared + "，其中的 by-throwaway 属于另一个用户（uid 4242）"},
        {"another user's link under the sticky folder", me, link,
         shared + "，其中的 link-by-nobody 属于另一个用户（uid 65534）"},
        {"the throwaway user's own entry", kThrowaway, throwaway, "ok"},
        {"root's entry, to the throwaway user", kThrowaway, cases[0].candidate, "ok"},
        {"a third user's entry, to the throwaway user", kThrowaway, nobody,
         shared + "，其中的 by-nobody 属于另一个用户（uid 65534）"},
        {"a folder anyone may write to, to the throwaway user", kThrowaway, open_program, cases[1].verdict},
    };
    cases.insert(cases.end(), more.begin(), more.end());
  }
  for (const Case& c : cases) EXPECT_EQ(verdict_of(c.asked_by, c.candidate), c.verdict) << c.what;
}

// A folder a tool is to change (a package manager's root): others may add
// to a sticky folder, so only the folders above it may be one.
TEST(TrustedFolder, IsRefusedWhenAnotherUserCouldChangeItOrAnyFolderAboveIt) {
  const uid_t me = ::geteuid();
  TempDir top("placement", "/tmp");
  fs::permissions(top.path(), kOwnersOnly);
  fs::path sticky = sticky_folder(top.path() / "sticky");
  fs::path own = fs::path(program_of(me, sticky, "by-me")).parent_path();
  fs::path open = open_folder(top.path() / "open");
  fs::path grouped = top.path() / "grouped";
  fs::create_directories(grouped);
  fs::permissions(grouped, kOwnersOnly | fs::perms::group_write);
  fs::create_symlink(own, top.path() / "link");

  struct Case {
    std::string what;
    fs::path candidate;
    std::string verdict;
  };
  std::vector<Case> cases = {
      {"its own folder under a sticky folder", own, "ok"},
      {"through a link of its own", top.path() / "link", "ok"},
      {"a folder anyone may write to", open, "文件夹 " + open.string() + " 可被同组或其他用户写入"},
      {"a sticky folder anyone may add to", sticky, "文件夹 " + sticky.string() + " 可被同组或其他用户写入"},
      {"a folder its group may write to", grouped, "文件夹 " + grouped.string() + " 可被同组或其他用户写入"},
      {"a folder inside one anyone may write to", open_folder(open / "root"),
       "文件夹 " + open.string() + " 可被同组或其他用户写入"},
      {"a program", own / "yaskel_server", (own / "yaskel_server").string() + " 不是文件夹"},
  };
  if (me == 0) {
    fs::path theirs = top.path() / "theirs";
    fs::create_directories(theirs / "root");
    fs::permissions(theirs, kOwnersOnly);
    ASSERT_EQ(::chown(theirs.c_str(), kThrowaway, kThrowaway), 0);
    fs::path given = top.path() / "given";
    fs::create_directories(given);
    ASSERT_EQ(::chown(given.c_str(), kNobody, kNobody), 0);
    std::vector<Case> more = {
        {"another user's folder", given, "文件夹 " + given.string() + " 属于另一个用户（uid 65534）"},
        {"a folder inside another user's", theirs / "root",
         "文件夹 " + theirs.string() + " 属于另一个用户（uid 4242）"},
    };
    cases.insert(cases.end(), more.begin(), more.end());
  }
  for (const Case& c : cases) EXPECT_EQ(verdict_of(me, c.candidate, Asked::folder), c.verdict) << c.what;
  if (me == 0) {
    EXPECT_EQ(verdict_of(kThrowaway, top.path() / "theirs/root", Asked::folder), "ok");
  }
}

}  // namespace
}  // namespace orvik::test
