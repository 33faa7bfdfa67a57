// Saving bytes to a user's file: every failure path reached through the file
// seam, with what each leaves on disk. Nothing the user had may be lost.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "commands/artifacts/save_names.h"
#include "commands/artifacts/verified_write.h"
#include "core/sha256.h"
#include "support/temp_home.h"
#include "unit/artifacts/faulty_file_ops.h"
#include "unit/artifacts/folder_files.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;
using artifacts::check_sha256_hex;
using artifacts::save_artifact_file;
using nlohmann::json;
using orvik::sha256_hex;

// Only a name for the digest's origin: it is repeated in the mismatch text and in
// verified_against.
constexpr const char* kLabel = "recorded(记录字节)";
const std::string kOld = "the user's own file";
// 11 bytes long, which is the number the read-back texts below expect.
const std::string kNew = "fresh bytes";

TEST(CheckSha256Hex, NormalisesOrNamesTheFault) {
  // Hex digits may come in upper case and are returned in lower case. Blanks at the ends are
  // dropped first, the ideographic space U+3000 included, so a text of blanks alone counts as
  // missing, not as too short.
  std::string upper(64, 'A');
  struct Case {
    std::string input;
    std::string expected;  // normalised digest or error text
  } cases[] = {
      {"  " + upper + "\t", std::string(64, 'a')},
      {std::string(63, 'a'), "INTEGRITY: 摘要长度错误（63 字符，应为 64）——拒存"},
      {std::string(63, 'a') + "g", "INTEGRITY: 摘要含非法字符（非十六进制）——拒存"},
      {" \u3000 ", "INTEGRITY: 摘要缺失（空值）——拒存（不默认 intact）"},
      {"", "INTEGRITY: 摘要缺失（空值）——拒存（不默认 intact）"},
  };
  for (const Case& c : cases) {
    auto got = check_sha256_hex(c.input);
    // One column holds both outcomes: the normalised digest on success, the error text otherwise.
    EXPECT_EQ(got.ok() ? *got : got.error(), c.expected) << c.input;
  }
  std::string wide;
  // The length is counted in UTF-8 bytes: 22 characters of 3 bytes each give the 66 in the text.
  for (int i = 0; i < 22; ++i) wide += "摘";
  EXPECT_EQ(check_sha256_hex(wide).error(), "INTEGRITY: 摘要长度错误（66 字符，应为 64）——拒存");
}

class VerifiedWrite : public ::testing::Test {
 protected:
  // Lies one level below the home, so tests can put links and files next to it without disturbing
  // what names_in(folder()) reports.
  fs::path folder() const { return home_.root() / "out"; }
  fs::path target() const { return folder() / "report.txt"; }
  void SetUp() override { fs::create_directories(folder()); }

  TempHome home_;
};

TEST_F(VerifiedWrite, DigestMismatchLeavesTheFolderEmpty) {
  auto saved = save_artifact_file(target(), kNew, sha256_hex("other bytes"), kLabel);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "INTEGRITY: 下载字节摘要与recorded(记录字节)不一致——已拒存（local " +
                               sha256_hex(kNew).substr(0, 12) + "… ≠ 期望 " + sha256_hex("other bytes").substr(0, 12) +
                               "…）");
  // An empty folder means that neither a lock file nor a temporary file is left, not just that the
  // target is absent.
  EXPECT_TRUE(names_in(folder()).empty());
}

TEST_F(VerifiedWrite, SavesNewAndReplacesExistingLeavingOnlyTheTarget) {
  for (bool existing : {false, true}) {
    if (existing) write_bytes(target(), kOld);
    // The digest is passed with blanks round it, and expected_sha256 must come back without them.
    auto saved = save_artifact_file(target(), kNew, "  " + sha256_hex(kNew) + " ", kLabel);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, json({{"bytes_written", kNew.size()},
                            {"expected_sha256", sha256_hex(kNew)},
                            {"path", target().string()},
                            {"result", "saved"},
                            {"saved_sha256", sha256_hex(kNew)},
                            {"verified_against", kLabel}}));
    EXPECT_EQ(read_bytes(target()), kNew);
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"report.txt"});
    fs::remove(target());
  }
}

TEST_F(VerifiedWrite, EmptyBytesSaveAnEmptyFile) {
  // No bytes is a valid download: the digest of the empty text matches and a file of size 0 is
  // created.
  auto saved = save_artifact_file(target(), "", sha256_hex(""), kLabel);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ((*saved)["bytes_written"], 0);
  EXPECT_TRUE(fs::exists(target()));
  EXPECT_EQ(fs::file_size(target()), 0u);
}

// For every failure after the digest check: the text, what the target holds
// and that nothing else stays behind, with and without a former file.
TEST_F(VerifiedWrite, EveryFailureKeepsTheFormerFile) {
  // Flips one bit and keeps the length, so the text reads 11 ≠ 11: only comparing the content, not
  // the size, can notice this.
  auto differ = [](std::string& s) { s[0] ^= 1; };
  // Drops the last byte, which gives 10 against 11 in the text.
  auto shorten = [](std::string& s) { s.pop_back(); };
  // A Fault left at its defaults hits the first call with EIO. The first create_exclusive makes
  // the lock file and the second the temporary file, so `call` picks between them. EPERM from
  // hard_link stands apart: it means that the file system has no hard links, and the save must
  // manage without them.
  struct Case {
    std::string name;
    std::vector<Fault> faults;
    std::string text_start;  // empty: the save succeeds
  } cases[] = {
      {"lock not created", {{.op = "create_exclusive", .call = 1}}, "IO: 获取保存锁失败: "},
      {"temporary not created", {{.op = "create_exclusive", .call = 2}}, "IO: 创建临时文件失败: "},
      {"write", {{.op = "write_all"}}, "IO: 写入失败: "},
      {"flush", {{.op = "flush"}}, "IO: 写入同步失败: "},
      {"backup", {{.op = "hard_link"}}, "IO: 旧文件移至备份失败: "},
      {"rename", {{.op = "rename"}}, "IO: 落盘改名失败: "},
      {"folder flush", {{.op = "flush_folder"}}, "IO: 目录同步失败: "},
      {"read-back", {{.op = "read_file"}}, "IO: 读回失败: "},
      {"read-back differs",
       {{.op = "read_file", .alter = differ}},
       "IO: 读回校验失败（读回 11 字节 ≠ 下载 11 字节）——本次文件已清理，旧文件已保留"},
      {"read-back short",
       {{.op = "read_file", .alter = shorten}},
       "IO: 读回校验失败（读回 10 字节 ≠ 下载 11 字节）——本次文件已清理，旧文件已保留"},
      {"throw at rename", {{.op = "rename", .throws = true}}, "IO: 保存中断: injected failure in rename"},
      {"throw at read-back", {{.op = "read_file", .throws = true}}, "IO: 保存中断: injected failure in read_file"},
      {"no hard links", {{.op = "hard_link", .err = EPERM}}, ""},
      {"no hard links, rename", {{.op = "hard_link", .err = EPERM}, {.op = "rename"}}, "IO: 落盘改名失败: "},
      {"no hard links, read-back", {{.op = "hard_link", .err = EPERM}, {.op = "read_file"}}, "IO: 读回失败: "},
      {"no hard links, throw",
       {{.op = "hard_link", .err = EPERM}, {.op = "read_file", .throws = true}},
       "IO: 保存中断: "},
  };
  for (const Case& c : cases) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(c.name + (existing ? " (former file)" : " (no former file)"));
      if (existing) write_bytes(target(), kOld);
      // Calls are counted per object, so each round needs a new one for `call` to mean the same
      // thing.
      FaultyFileOps ops(c.faults);
      auto saved = save_artifact_file(target(), kNew, sha256_hex(kNew), kLabel, ops);
      // A backup is made only when there is a former file. The "backup" case therefore fails with
      // one and succeeds without one, as its fault is never reached. front() is enough because
      // cases with a hard_link fault list it first.
      bool backup_fault = c.faults.front().op == "hard_link" && c.faults.front().err != EPERM;
      if (c.text_start.empty() || (backup_fault && !existing)) {
        ASSERT_TRUE(saved.ok()) << saved.error();
        EXPECT_EQ(read_bytes(target()), kNew);
      } else {
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().rfind(c.text_start, 0), 0u) << saved.error();
        if (existing) {
          // Holds for faults after the rename too, such as a failed read-back, where the new file
          // is already in place and the old one has to be brought back.
          EXPECT_EQ(read_bytes(target()), kOld);
        } else {
          EXPECT_FALSE(fs::exists(target()));
        }
      }
      // Built from what is there, so the comparison fails on any other name: a lock, a temporary
      // file or a backup left behind.
      std::vector<std::string> only_target;
      if (fs::exists(target())) only_target.push_back("report.txt");
      EXPECT_EQ(names_in(folder()), only_target);
      // Clears the way for the round without a former file. Removing a file that is not there does
      // no harm.
      fs::remove(target());
    }
  }
}

// When the former file cannot be put back, it stays under its backup name and
// the text says where.
TEST_F(VerifiedWrite, FailedRestoreNamesWhereTheFormerFileIs) {
  // The first rename puts the new file in place and the second puts the former one back, so a
  // fault on call 2 hits the restore. In the last case the first rename fails as well, and the
  // restore is still the second call.
  struct Case {
    std::string name;
    std::vector<Fault> faults;
  } cases[] = {
      {"read-back fails, restore fails", {{.op = "read_file"}, {.op = "rename", .call = 2}}},
      {"throw, restore fails", {{.op = "read_file", .throws = true}, {.op = "rename", .call = 2}}},
      {"no hard links, rename and restore fail",
       {{.op = "hard_link", .err = EPERM}, {.op = "rename", .call = 1}, {.op = "rename", .call = 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case leaves its backup behind on purpose, and it would be counted again here.
    // names_in returns a finished list, so removing files during the loop is fine.
    for (const auto& name : names_in(folder())) fs::remove(folder() / name);
    write_bytes(target(), kOld);
    FaultyFileOps ops(c.faults);
    auto saved = save_artifact_file(target(), kNew, sha256_hex(kNew), kLabel, ops);
    ASSERT_FALSE(saved.ok());
    std::vector<std::string> backups;
    for (const auto& name : names_in(folder()))
      if (name.find(".orvik-partial-bak-") != std::string::npos) backups.push_back(name);
    // Must stop the test when it fails, since backups[0] is read next.
    ASSERT_EQ(backups.size(), 1u) << saved.error();
    EXPECT_EQ(read_bytes(folder() / backups[0]), kOld);
    EXPECT_NE(saved.error().find("旧文件现位于 " + (folder() / backups[0]).string()), std::string::npos)
        << saved.error();
  }
}

TEST_F(VerifiedWrite, RefusesWhatIsNotARegularFileOrHasNoParent) {
  fs::create_directories(folder() / "dir");
  ::mkfifo((folder() / "fifo").c_str(), 0600);
  for (const char* name : {"dir", "fifo"}) {
    auto saved = save_artifact_file(folder() / name, kNew, sha256_hex(kNew), kLabel);
    ASSERT_FALSE(saved.ok()) << name;
    EXPECT_EQ(saved.error().rfind("IO: 目标不是普通文件（拒绝覆盖）: ", 0), 0u) << saved.error();
  }
  // Both entries are still there and nothing was added, so a refusal leaves no lock file or
  // temporary file either.
  EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"dir", "fifo"}));
  for (const char* path : {"/", ""})
    EXPECT_EQ(save_artifact_file(path, kNew, sha256_hex(kNew), kLabel).error(), "IO: 目标路径无父目录");
}

// "a/./b", "//" and a symbolic link to the folder all reach the same file,
// so they share one lock.
TEST_F(VerifiedWrite, EveryTextOfOneFileSharesOneLock) {
  fs::create_directory_symlink(folder(), home_.root() / "linked");
  write_bytes(folder() / "real.txt", kOld);
  std::string out = folder().string();
  // The last text goes through the link and back up: linked/.. is the parent of the folder the
  // link points to, which is the home, and out leads back to the same file.
  std::vector<fs::path> texts = {folder() / "real.txt", out + "/./real.txt", out + "//real.txt",
                                 home_.root() / "linked" / "real.txt",
                                 home_.root() / "linked" / ".." / "out" / "real.txt"};
  std::set<fs::path> locks;
  for (const fs::path& text : texts) {
    FaultyFileOps ops;
    auto saved = save_artifact_file(text, kNew, sha256_hex(kNew), kLabel, ops);
    ASSERT_TRUE(saved.ok()) << text << ": " << saved.error();
    // The reply repeats the path as the caller wrote it, even though the lock is found through the
    // resolved one.
    EXPECT_EQ((*saved)["path"], text.string());
    // The lock is the first file a save creates. With one path in the set at the end, both the
    // folder and the name of the lock came out the same for each text.
    locks.insert(ops.created.at(0));
  }
  EXPECT_EQ(locks.size(), 1u);
  EXPECT_EQ(read_bytes(folder() / "real.txt"), kNew);
}

// A symbolic link at the chosen name is replaced, never followed: what it
// points to stays as it was, and a failed save puts the link back.
TEST_F(VerifiedWrite, ALinkAtTheNameIsReplacedNotFollowed) {
  fs::path elsewhere = home_.root() / "elsewhere.txt";
  write_bytes(elsewhere, kOld);
  struct Case {
    const char* label;
    fs::path points_to;
  } cases[] = {{"to a file", elsewhere}, {"dangling", home_.root() / "missing"}};
  for (const Case& c : cases) {
    fs::create_symlink(c.points_to, target());
    // The read-back comes after the rename, so by then the link has already been replaced and must
    // be restored as a link, not as a copy of what it pointed to.
    FaultyFileOps failing({{.op = "read_file"}});
    auto failed = save_artifact_file(target(), kNew, sha256_hex(kNew), kLabel, failing);
    ASSERT_FALSE(failed.ok()) << c.label;
    EXPECT_TRUE(fs::is_symlink(target())) << c.label;
    EXPECT_EQ(fs::read_symlink(target()), c.points_to) << c.label;

    // The link put back by the failed save is the starting point for this one, which runs without
    // faults.
    auto saved = save_artifact_file(target(), kNew, sha256_hex(kNew), kLabel);
    ASSERT_TRUE(saved.ok()) << c.label << ": " << saved.error();
    EXPECT_FALSE(fs::is_symlink(target())) << c.label;
    EXPECT_EQ(read_bytes(target()), kNew) << c.label;
    // Writing through the link would have changed this file.
    EXPECT_EQ(read_bytes(elsewhere), kOld) << c.label;
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"report.txt"}) << c.label;
    fs::remove(target());
  }
  // Following the dangling link would have created the file it names.
  EXPECT_FALSE(fs::exists(home_.root() / "missing"));
}

TEST_F(VerifiedWrite, AFolderThatDoesNotExistFailsToTakeTheLock) {
  auto saved = save_artifact_file(folder() / "no-such" / "report.txt", kNew, sha256_hex(kNew), kLabel);
  ASSERT_FALSE(saved.ok());
  // The lock file lies next to the target, so a missing folder already shows when the lock is
  // taken. The save does not create the folder.
  EXPECT_EQ(saved.error(), "IO: 获取保存锁失败: " + artifacts::describe_errno(ENOENT));
}

// A replaced file keeps its permission bits (owner-only stays owner-only);
// a new one gets what the umask gives.
TEST_F(VerifiedWrite, ReplacingKeepsThePermissionBits) {
  for (mode_t former : {0600, 0640, 0644}) {
    write_bytes(target(), kOld);
    fs::permissions(target(), fs::perms(former));
    ASSERT_TRUE(save_artifact_file(target(), kNew, sha256_hex(kNew), kLabel).ok());
    EXPECT_EQ(static_cast<mode_t>(fs::status(target()).permissions()), former) << std::oct << former;
    fs::remove(target());
  }
  // A new file starts from 0666, and 0666 without the bits of 027 is 0640. The mask belongs to the
  // whole process, so it is put back before an ASSERT can leave the test.
  mode_t umask_before = ::umask(027);
  auto saved = save_artifact_file(target(), kNew, sha256_hex(kNew), kLabel);
  ::umask(umask_before);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(static_cast<mode_t>(fs::status(target()).permissions()), 0640u);
}

// A page's download is owner-only, whatever the umask and whatever file it
// replaces; the result names only what was written.
TEST_F(VerifiedWrite, OwnerOnlyFilesAreOwnerOnlyNewOrReplacing) {
  // With nothing masked, 0600 can only come from the requested mode.
  mode_t umask_before = ::umask(0);
  for (bool replacing : {false, true}) {
    if (replacing) {
      write_bytes(target(), kOld);
      // An ordinary save would keep these bits, as the test above shows; OwnerOnly must override
      // them.
      fs::permissions(target(), fs::perms(0664));
    }
    auto written = artifacts::write_file_verified(target(), {kNew, sha256_hex(kNew)}, artifacts::FileMode::OwnerOnly);
    ASSERT_TRUE(written.ok()) << written.error();
    // No path, label or result here: those are added by save_artifact_file, not by the write
    // itself.
    EXPECT_EQ(*written, (json{{"bytes_written", kNew.size()}, {"saved_sha256", sha256_hex(kNew)}}));
    EXPECT_EQ(read_bytes(target()), kNew);
    EXPECT_EQ(static_cast<mode_t>(fs::status(target()).permissions()), 0600u) << (replacing ? "replacing" : "new");
    fs::remove(target());
  }
  ::umask(umask_before);
}

// What makes the save verified: the new file is flushed to the disk with
// its folder, and read back whole before the former one goes.
TEST_F(VerifiedWrite, FlushesAndReadsBackTheWholeFile) {
  write_bytes(target(), kOld);
  std::string bytes(300000, 'x');
  FaultyFileOps ops;
  ASSERT_TRUE(save_artifact_file(target(), bytes, sha256_hex(bytes), kLabel, ops).ok());
  EXPECT_EQ(ops.count("flush"), 1);
  EXPECT_GE(ops.count("flush_folder"), 1);
  EXPECT_EQ(ops.count("read_file"), 1);
  // The seam adds up the pieces it hands on, so the sum equals the size only if the file was read
  // to its end.
  EXPECT_EQ(ops.read_bytes, bytes.size());
}

TEST_F(VerifiedWrite, LongNamesKeepSideFilesWithinTheNameLimit) {
  // 251 + 4 gives 255 bytes, the usual limit for one file name. A side file named by adding to the
  // target's name would be too long to create.
  std::string name(251, 'n');
  name += ".bin";
  fs::path long_target = folder() / name;
  write_bytes(long_target, kOld);
  std::size_t longest = 0;
  FaultyFileOps ops;
  // Looks into the folder before each file operation, because side files are gone again once the
  // save returns.
  ops.before = [&](const std::string&) {
    for (const auto& entry : names_in(folder())) longest = std::max(longest, entry.size());
  };
  auto saved = save_artifact_file(long_target, kNew, sha256_hex(kNew), kLabel, ops);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_bytes(long_target), kNew);
  EXPECT_EQ(longest, 255u);  // the target itself; side files are no longer
  for (const fs::path& p : ops.created) EXPECT_LE(p.filename().string().size(), 255u);
}

// A lock file left by a save that died: kept while younger than 31 s,
// cleared from then on; one whose OS lock is held is never cleared.
TEST_F(VerifiedWrite, AbandonedLocksAreClearedOnlyWhenOldAndUnheld) {
  fs::path lock = folder() / artifacts::lock_file_name(target().string());
  auto age_lock = [&](int seconds) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    // Moves the file's time into the past instead of waiting. The access and modification times
    // are both set.
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), times, 0), 0);
  };
  // 31 and 30 stand on either side of the age limit. The held lock is well past it, so only the OS
  // lock can be what protects it.
  struct Case {
    int age;
    bool held;
    bool saves;
  } cases[] = {{31, false, true}, {30, false, false}, {40, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.age) + (c.held ? " s, held" : " s"));
    write_bytes(lock, "");
    age_lock(c.age);
    int holder = ::open(lock.c_str(), O_RDONLY);
    if (c.held) {
      // flock belongs to the open file, not to the process, so a lock taken through this
      // descriptor also blocks the save below, which opens the file itself.
      ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    }
    auto saved = save_artifact_file(target(), kNew, sha256_hex(kNew), kLabel);
    ::close(holder);
    if (c.saves) {
      ASSERT_TRUE(saved.ok()) << saved.error();
      EXPECT_EQ(names_in(folder()), std::vector<std::string>{"report.txt"});
    } else {
      EXPECT_EQ(saved.error(), "IO: 保存锁等待超时（同目标并发保存未释放）");
      // A save that times out must leave the lock file where it is, since it belongs to someone
      // else.
      EXPECT_TRUE(fs::exists(lock));
      EXPECT_FALSE(fs::exists(target()));
    }
    fs::remove(lock);
    fs::remove(target());
  }
}

// Release removes the lock file only while it is still the one this save
// created and holds.
TEST_F(VerifiedWrite, ReleaseLeavesSomeoneElsesLockFile) {
  fs::path lock = folder() / artifacts::lock_file_name(target().string());
  FaultyFileOps ops;
  ops.before = [&](const std::string& op) {
    // By the flush the save has its lock, so the swap happens while it is held. Removing and
    // writing anew makes a different file under the same name.
    if (op != "flush") return;
    fs::remove(lock);
    write_bytes(lock, "another save's lock");
  };
  auto saved = save_artifact_file(target(), kNew, sha256_hex(kNew), kLabel, ops);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_bytes(lock), "another save's lock");
}

// Runs `body` in a child process; its exit code.
template <class F>
pid_t fork_child(F body) {
  pid_t pid = ::fork();
  // _exit skips exit handlers and destructors, so the child does not tear down its copy of the
  // fixture or go on running tests.
  if (pid == 0) ::_exit(body());
  return pid;
}

int exit_code_of(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code, and -1 differs from both values the children
  // return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(VerifiedWrite, ProcessesSavingOneTargetTakeTurns) {
  std::vector<std::string> contents;
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    // Each child writes one letter throughout, so a file mixed from two saves would match none of
    // the contents.
    contents.push_back(std::string(200000, static_cast<char>('a' + i)));
    // Used only in the child, which has its own copy of the memory since the fork, so a later
    // push_back in the parent cannot move it away.
    const std::string& bytes = contents.back();
    children.push_back(fork_child([&] {
      auto saved = save_artifact_file(target(), bytes, sha256_hex(bytes), kLabel);
      return saved.ok() ? 0 : 1;
    }));
  }
  // Success for each child also means that none ran out of time waiting for the lock.
  for (pid_t child : children) EXPECT_EQ(exit_code_of(child), 0);
  std::string final_bytes = read_bytes(target());
  EXPECT_NE(std::find(contents.begin(), contents.end(), final_bytes), contents.end());
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"report.txt"});
}

// A save that holds the lock for longer than the wait: the other one times
// out, the holder completes undisturbed.
TEST_F(VerifiedWrite, ASecondSaveTimesOutWhileTheFirstHoldsTheLock) {
  write_bytes(target(), kOld);
  // The first pipe tells the parent that the child holds the lock, and the second lets the child
  // go on.
  int holding[2], release[2];
  ASSERT_EQ(::pipe(holding), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t first = fork_child([&] {
    FaultyFileOps ops;
    ops.before = [&](const std::string& op) {
      // At the flush the lock is taken and the bytes are written, but the target has not been
      // replaced.
      if (op != "flush") return;
      char byte = 1;
      (void)!::write(holding[1], &byte, 1);
      (void)!::read(release[0], &byte, 1);
    };
    auto saved = save_artifact_file(target(), kNew, sha256_hex(kNew), kLabel, ops);
    return saved.ok() ? 0 : 1;
  });
  char byte = 0;
  // Blocks until the child has reached its flush; without this the second save could get the lock
  // first.
  ASSERT_EQ(::read(holding[0], &byte, 1), 1);
  auto second = save_artifact_file(target(), "second", sha256_hex("second"), kLabel);
  EXPECT_EQ(second.error(), "IO: 保存锁等待超时（同目标并发保存未释放）");
  // The timed-out save changed nothing, and the first has not yet renamed its file, so the old
  // content is still visible.
  EXPECT_EQ(read_bytes(target()), kOld);
  ASSERT_EQ(::write(release[1], &byte, 1), 1);
  EXPECT_EQ(exit_code_of(first), 0);
  EXPECT_EQ(read_bytes(target()), kNew);
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"report.txt"});
}

}  // namespace
}  // namespace orvik::test
