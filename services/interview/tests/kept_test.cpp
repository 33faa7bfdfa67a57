// What the service keeps across restarts, as a person meets it: an
// interview killed mid-turn comes back with every turn the client heard of
// and takes the next answer, a project as it was left; its state folder is
// the user's alone, holds no more than the open interviews and projects and
// never the key; files torn or of someone else are skipped with one line
// each, never a crash.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/child_process.h"
#include "core/line_reader.h"
#include "core/pipe.h"
#include "core/private_files.h"
#include "support/clients.h"
#include "support/interview_answers.h"
#include "support/service_process.h"
#include "support/temp_dir.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// The order matters to the tests below: the first answer fills the goal card, and the fifth,
// `kAnswers[4]`, fills scope.
const std::vector<std::string>& kAnswers = kCoffeeShopAnswers;

std::string iv(const std::string& tail) { return "/api/v1/interview" + tail; }

// A wrong status is recorded without stopping the test, and the caller then gets a null Json, so
// an error body is not parsed as if it were a result.
Json ok(const HttpReply& reply) {
  EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 300);
  return reply.status == 200 ? json_of(reply) : Json();
}

// The id returned is also the stem of the interview's file: session `s` is kept as `s + ".json"`,
// which the folder checks below depend on.
std::string open_session(std::uint16_t port) {
  return ok(call(port, "POST", iv("/session"), Json{{"assistant_name", "Velka"}}))["session_id"];
}

Json answer(std::uint16_t port, const std::string& session, const std::string& text) {
  return ok(call(port, "POST", iv("/turn"), Json{{"session_id", session}, {"text", text}}));
}

// Lists bare names, hidden files and subfolders included, so a leftover temporary or lock file
// would break the exact comparisons below. A set is used because a directory is read in no fixed
// order.
std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

unsigned mode_of(const fs::path& path) {
  // lstat does not follow links, so a symbolic link would report its own mode; a caller that wants
  // the target's mode resolves the path first. The mask drops the file type and keeps the
  // permission, set-id and sticky bits.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The lines of the service's error output that begin with `lead`.
std::vector<std::string> lines_beginning(const std::string& output, const std::string& lead) {
  std::vector<std::string> out;
  std::stringstream in(output);
  // getline drops each newline and still yields a last line that lacks one, so a line cut off at
  // the end of the output is counted too.
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(lead)) out.push_back(line);
  return out;
}

// SIGKILL cannot be caught, so the first process has no chance to save on its way out: what the
// second one shows had to be in the folder before the kill.
TEST(KeptInterviews, AServiceKilledMidTurnComesBackWithEveryTurnHeardOfAndTakesTheNextAnswer) {
  TempDir top("orvik-iv-kept");
  const fs::path folder = top.path() / "sessions";
  std::string s;
  Json before;
  {
    // The block makes sure the first service is gone before the second starts, since a folder in
    // use by one service is refused to another.
    ServiceProcess first({}, folder);
    s = open_session(first.port());
    for (std::size_t i = 0; i < 3; ++i) answer(first.port(), s, kAnswers[i]);
    // The first answer created the goal card at revision 1, so this edit matches and raises it to
    // 2. The revision read after the restart then tells the edited card from the first one.
    ok(call(first.port(), "PATCH", iv("/" + s + "/cards/goal"),
            Json{{"statement", "改过的目标"}, {"status", "confirmed"}, {"expected_revision", 1}}));
    // The fourth answer as a turn stream, cut once its reply has begun.
    RawClient client(first.port());
    // With `synth` on, speech follows the text of each sentence, which leaves work still to do in
    // the turn when the first sentence has arrived.
    client.send_request("POST", iv("/turn/stream?once=0"), with_key({{"Content-Type", "application/json"}}),
                        Json{{"session_id", s}, {"text", kAnswers[3]}, {"synth", true}}.dump());
    ASSERT_EQ(client.read_head().status, 200);
    std::string body;
    // The search runs over the whole body so far because the event name may be split between two
    // chunks. An empty chunk would mean that the stream ended before a sentence came.
    while (body.find("event: turn.sentence") == std::string::npos) {
      std::string chunk = client.read_chunk(30s);
      ASSERT_FALSE(chunk.empty()) << body;
      body += chunk;
    }
    // Read over a second connection while the stream is still open. This is what the client could
    // have heard of, so it has to be taken before the kill.
    before = ok(call(first.port(), "GET", iv("/" + s)));
    // A death by signal is reported as 128 plus the signal number, here 128 + 9 = 137, so a
    // service that had exited by itself would not pass.
    EXPECT_EQ(first.kill(), 128 + SIGKILL);
  }

  ServiceProcess again({}, folder);
  Json after = ok(call(again.port(), "GET", iv("/" + s)));
  EXPECT_EQ(after, before);
  // One greeting and two messages for each of four turns: 1 + 2 * 4 = 9, with the answers at 1, 3,
  // 5 and 7. The equality above would also hold if both reads lacked the fourth turn; this count
  // would not.
  ASSERT_EQ(after["messages"].size(), 1u + 2 * 4);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(after["messages"][1 + 2 * i]["text"], kAnswers[i]);
  EXPECT_EQ(after["cards"][0]["statement"], "改过的目标");
  EXPECT_EQ(after["cards"][0]["revision"], 2);

  Json next = answer(again.port(), s, kAnswers[4]);
  // The turn that was cut off counts as the fourth, so numbering goes on at 5 and the interview
  // moves on to the scope card instead of asking again.
  EXPECT_EQ(next["turn_id"], 5);
  ASSERT_EQ(next["cards_updated"].size(), 1u);
  EXPECT_EQ(next["cards_updated"][0]["slot"], "scope");
  EXPECT_EQ(lines_beginning(again.error_output(), "orvik-interview-service: skipped"), std::vector<std::string>{});

  // The user's alone, and without the key.
  EXPECT_EQ(mode_of(folder), 0700u);
  // The service is still running here, so the exact match also shows that it keeps no lock or
  // temporary file of its own among the interviews.
  EXPECT_EQ(files_in(folder), (std::set<std::string>{s + ".json"}));
  for (const std::string& name : files_in(folder)) {
    EXPECT_EQ(mode_of(folder / name), 0600u) << name;
    EXPECT_EQ(read_whole_file(folder / name, 16 << 20).value_or("").find(kServiceKey), std::string::npos) << name;
  }
  EXPECT_EQ(again.terminate(), 0) << again.error_output();
}

TEST(KeptInterviews, AProjectKickedOffComesBackAfterAKillAsItWasLeft) {
  TempDir top("orvik-iv-kept");
  const fs::path folder = top.path() / "sessions";
  const std::string cao = "/api/v1/cao/projects/";
  std::string s;
  std::string project;
  Json before;
  {
    ServiceProcess first({"--board-step-ms", "0"}, folder);
    s = open_session(first.port());
    // The whole interview is answered first because kickoff is refused with 409 while the
    // interview is not ready.
    for (const std::string& words : kAnswers) answer(first.port(), s, words);
    project = ok(call(first.port(), "POST", iv("/" + s + "/kickoff")))["project"]["id"];
    ok(call(first.port(), "POST", cao + project + "/advance", Json{{"steps", 2}}));
    // A project starts out as running, so a paused one that has moved two steps cannot be confused
    // with one started afresh after the restart.
    ok(call(first.port(), "POST", cao + project + "/pause"));
    before = ok(call(first.port(), "GET", cao + project));
    EXPECT_EQ(first.kill(), 128 + SIGKILL);
  }
  ServiceProcess again({"--board-step-ms", "0"}, folder);
  EXPECT_EQ(ok(call(again.port(), "GET", cao + project)), before);
  EXPECT_EQ(before["project"]["status"], "paused");
  // Kickoff is repeatable and gives back the project it made before. The same id here means that
  // the link from interview to project was kept, not just the two of them.
  EXPECT_EQ(ok(call(again.port(), "POST", iv("/" + s + "/kickoff")))["project"]["id"], project)
      << "the interview's project, not a second one";
  // The project must take a command after the restart as well as be readable.
  EXPECT_EQ(ok(call(again.port(), "POST", cao + project + "/resume"))["project"]["status"], "running");
  EXPECT_EQ(files_in(folder), (std::set<std::string>{s + ".json", project + ".json"}));
  EXPECT_EQ(again.terminate(), 0) << again.error_output();
}

TEST(KeptInterviews, AFileTornOrOfSomeoneElseIsSkippedWithOneLineAndLeftAsItIs) {
  TempDir top("orvik-iv-kept");
  const fs::path folder = top.path() / "sessions";
  std::string kept;
  std::string torn;
  {
    ServiceProcess first({}, folder);
    kept = open_session(first.port());
    torn = open_session(first.port());
    answer(first.port(), kept, kAnswers[0]);
    // A clean stop this time: the files are complete, and no process is left that could rewrite
    // them while the test plants its own.
    EXPECT_EQ(first.terminate(), 0) << first.error_output();
  }
  // Half of an interview's file, as a disk that lost the rest leaves it.
  const std::string whole = read_whole_file(folder / (torn + ".json"), 16 << 20).value();
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the service starts. Half of a JSON object lacks its closing brace and cannot be parsed.
  std::ofstream(folder / (torn + ".json"), std::ios::trunc) << whole.substr(0, whole.size() / 2);
  // These names have the form of an interview's file, `ivs_` and 32 characters, so that the
  // service has to turn them down for what they hold or what they are. `notes.txt` below is the
  // one with a foreign name.
  const std::string zeros = "ivs_" + std::string(32, '0') + ".json";
  const std::string ones = "ivs_" + std::string(32, '1') + ".json";
  const std::string twos = "ivs_" + std::string(32, '2') + ".json";
  const std::string threes = "ivs_" + std::string(32, '3') + ".json";
  const std::string fours = "ivs_" + std::string(32, '4') + ".json";
  std::ofstream(folder / "notes.txt") << "mine\n";
  std::ofstream(folder / zeros) << R"({"format":"someone-elses","version":1})";
  std::string other_version = whole;
  // The 11 characters replaced are exactly `"version":1`. If a saved file did not contain them,
  // find would give npos and replace would throw, so the test cannot go on with an unchanged
  // version.
  other_version.replace(other_version.find("\"version\":1"), 11, "\"version\":9");
  std::ofstream(folder / ones) << other_version;
  // Opening a FIFO for reading normally blocks until someone opens it for writing, so a service
  // that opened this entry like a plain file would hang at its start.
  ASSERT_EQ(::mkfifo((folder / twos).c_str(), 0600), 0);
  // The link leads to a perfectly good interview, yet it counts among the bad entries: the service
  // must not load the same interview again through a second name.
  fs::create_symlink(folder / (kept + ".json"), folder / threes);
  fs::create_directory(folder / fours);
  // What a write cut short by a crash leaves: removed without a word.
  const std::string leftover = "." + kept + ".json.tmp-0123456789abcdef";
  std::ofstream(folder / leftover) << "{";

  ServiceProcess again({}, folder);
  EXPECT_EQ(call(again.port(), "GET", iv("/" + kept)).status, 200);
  EXPECT_EQ(call(again.port(), "GET", iv("/" + torn)).status, 404);
  const std::vector<std::string> skipped = lines_beginning(again.error_output(), "orvik-interview-service: skipped ");
  const std::vector<std::string> bad = {torn + ".json", "notes.txt", zeros, ones, twos, threes, fours};
  // The total and the one match per name below belong together: seven lines for seven names leave
  // no room for a line about the leftover or about the kept interview.
  EXPECT_EQ(skipped.size(), bad.size()) << again.error_output();
  for (const std::string& name : bad) {
    // The full path and the colon after it are part of the match, so one name cannot match by
    // being the start of another.
    const std::string lead = "orvik-interview-service: skipped " + (folder / name).string() + ": ";
    EXPECT_EQ(std::count_if(skipped.begin(), skipped.end(), [&](const std::string& l) { return l.starts_with(lead); }),
              1)
        << name << "\n"
        << again.error_output();
  }
  std::set<std::string> left = files_in(folder);
  EXPECT_EQ(left.count(leftover), 0u);
  for (const std::string& name : bad) EXPECT_EQ(left.count(name), 1u) << name;
  // Skipping must not rewrite: the torn file still has the same bytes, so its owner can look at
  // what is left of it.
  EXPECT_EQ(read_whole_file(folder / (torn + ".json"), 16 << 20), whole.substr(0, whole.size() / 2));
  EXPECT_TRUE(again.running());
  EXPECT_EQ(again.terminate(), 0) << again.error_output();
}

TEST(KeptInterviews, TheFolderHoldsOnlyTheOpenInterviewsAndNoMoreThanTheServiceKeeps) {
  TempDir top("orvik-iv-kept");
  const fs::path folder = top.path() / "sessions";
  std::vector<std::string> open;
  {
    ServiceProcess first({"--max-sessions", "3"}, folder);
    for (int i = 0; i < 3; ++i) open.push_back(open_session(first.port()));
    // A refused opening must leave nothing behind, which is why the count of files is checked
    // right after it.
    EXPECT_EQ(call(first.port(), "POST", iv("/session"), Json::object()).status, 429);
    EXPECT_EQ(files_in(folder).size(), 3u);
    // Answered once its file is gone.
    ok(call(first.port(), "DELETE", iv("/" + open[0])));
    EXPECT_EQ(files_in(folder), (std::set<std::string>{open[1] + ".json", open[2] + ".json"}));
    EXPECT_EQ(first.kill(), 128 + SIGKILL);
  }
  // Fewer places than were kept: the rest are forgotten, files and all.
  ServiceProcess again({"--max-sessions", "1"}, folder);
  // Each comparison adds 0 or 1, so `back` counts how many of the two interviews returned. Which
  // one is kept is left open; the test asks just that it is one of them.
  const int back = (call(again.port(), "GET", iv("/" + open[1])).status == 200) +
                   (call(again.port(), "GET", iv("/" + open[2])).status == 200);
  EXPECT_EQ(back, 1);
  EXPECT_EQ(lines_beginning(again.error_output(), "orvik-interview-service: forgot the interview ").size(), 1u)
      << again.error_output();
  // The interview brought back takes up the single place, so it counts against the limit just as a
  // newly opened one does.
  EXPECT_EQ(call(again.port(), "POST", iv("/session"), Json::object()).status, 429);
  EXPECT_EQ(again.terminate(), 0) << again.error_output();
  EXPECT_EQ(files_in(folder).size(), 1u);
}

TEST(KeptInterviews, ASecondServiceOnTheSameFolderDoesNotStartAndTheFirstGoesOn) {
  TempDir top("orvik-iv-kept");
  const fs::path folder = top.path() / "sessions";
  ServiceProcess first({}, folder);
  const std::string s = open_session(first.port());
  // The constructor throws when the program does not come up, with its error output in the
  // message. ADD_FAILURE records the failure without leaving the test, so the checks on the first
  // service run either way.
  try {
    ServiceProcess second({}, folder);
    ADD_FAILURE() << "a second service started on the folder";
  } catch (const std::runtime_error& refused) {
    EXPECT_NE(std::string(refused.what())
                  .find("orvik-interview-service: cannot keep interviews in " + folder.string() +
                        ": another orvik-interview-service keeps what it keeps there\n"),
              std::string::npos)
        << refused.what();
  }
  // The refused start must leave the first service and its files as they were: the interview is
  // still served, and its file is the one entry in the folder.
  EXPECT_EQ(call(first.port(), "GET", iv("/" + s)).status, 200);
  EXPECT_EQ(files_in(folder), (std::set<std::string>{s + ".json"}));
  EXPECT_EQ(first.terminate(), 0) << first.error_output();
  // The claim on the folder ends with the process that holds it, so no clearing up by hand is
  // needed before the next start.
  ServiceProcess after({}, folder);
  EXPECT_EQ(call(after.port(), "GET", iv("/" + s)).status, 200) << "free once the first has gone";
}

// The program on a state folder: whether it starts, or its exit status
// and its one line.
struct Outcome {
  // True once the program has written a line on its standard output.
  bool started = false;
  // The exit status, or -1 when the process could not be started at all.
  int code = 0;
  // The whole error output, or the reason why the process could not be started.
  std::string said;
};

// Starts the program directly so that its exit status and exact error output can be compared,
// refusals included. A service that comes up is stopped again, so a call leaves no process behind
// on the folder.
Outcome run_on(const fs::path& state_dir, const fs::path& key_file) {
  TempDir logs("orvik-iv-folder-log");
  ChildProcess::Spec spec;
  spec.program = service_program();
  spec.arguments = {service_program(), "--key-file",      key_file.string(), "--port", "0",
                    "--state-dir",     state_dir.string()};
  // Standard output goes through a pipe, so the first line can be waited for; standard error goes
  // to a file, which can be read after the exit without draining two streams at once.
  Pipe out = Pipe::make().value();
  int err = ::open((logs.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  spec.descriptors = {{0}, {1, out.write_end()}, {2, err}};
  auto started = ChildProcess::start(spec);
  ::close(err);
  // The parent's copy of the write end has to go. While it is open, a child that exits without a
  // word would not give end of file, and the read below would wait out its 30 seconds.
  out.close_write();
  if (!started) return {false, -1, started.error()};
  Outcome outcome;
  outcome.started =
      LineReader(out.read_end()).next(std::chrono::steady_clock::now() + std::chrono::seconds(30)).has_value();
  // A service that came up runs until told to stop, so without the signal the wait below would not
  // return. One that refused the folder exits by itself.
  if (outcome.started) started->signal(SIGTERM);
  outcome.code = started->wait().code;
  // Read after the wait, when the process can write nothing more, and before `logs` goes out of
  // scope and takes the file with it.
  outcome.said = read_whole_file(logs.path() / "stderr", 1 << 20).value_or("");
  return outcome;
}

TEST(KeptInterviews, TheStateFolderIsTheUsersAloneOrTheServiceDoesNotStart) {
  const uid_t me = ::geteuid();
  TempDir top("orvik-iv-folder", "/tmp");
  const fs::path key = top.path() / "key";
  ASSERT_TRUE(replace_file_contents(key, std::string(kServiceKey) + "\n").ok());
  auto folder = [&](const std::string& name, unsigned mode) {
    fs::path path = top.path() / name;
    fs::create_directories(path);
    // The mode is set by chmod because the umask takes bits away when a folder is created: under
    // 022, a folder meant to be 0777 would come out as 0755 and the refusal would not be tested.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  };
  const fs::path open_parent = folder("open", 0777);
  const fs::path sticky_parent = folder("sticky", 01777);
  const fs::path real = folder("real", 0700);
  fs::create_symlink(real, top.path() / "link");
  std::ofstream(top.path() / "a-file") << "x";
  const std::string lead = "orvik-interview-service: cannot keep interviews in ";
  // Builds the entire error output expected, newline included, so an additional line would fail
  // the comparison.
  auto refused = [&](const fs::path& at, const std::string& why) { return lead + at.string() + ": " + why + "\n"; };

  struct Case {
    std::string what;
    fs::path state_dir;
    std::string refusal;  // empty: it starts, and the folder is 0700 after
  };
  // Reading by others is put right: 0755 becomes 0700. Writing by others is refused: 0770 stays an
  // error. The same goes for a parent anyone may write to, unless it is sticky, where others
  // cannot rename or remove an entry that is not theirs.
  std::vector<Case> cases = {
      {"a new folder two levels down", top.path() / "new/down/sessions", ""},
      {"its own folder others may look in", folder("looked-in", 0755), ""},
      {"its own folder in a sticky folder", folder("sticky/mine", 0700), ""},
      {"a link of its own to its own folder", top.path() / "link", ""},
      {"its own folder the group may write to", folder("group-writes", 0770),
       "文件夹 " + (top.path() / "group-writes").string() + " 可被同组或其他用户写入"},
      {"a folder in a folder anyone may write to", open_parent / "sessions",
       "文件夹 " + open_parent.string() + " 可被同组或其他用户写入"},
      {"a file", top.path() / "a-file", (top.path() / "a-file").string() + " 不是文件夹"},
  };
  // Giving a folder to another user takes root, so these two cases are added just for a run as
  // root.
  if (me == 0) {
    // Ids need no account: the kernel compares numbers.
    fs::path theirs = folder("theirs", 0700);
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    fs::path theirs_in_sticky = folder("sticky/theirs", 0700);
    ASSERT_EQ(::chown(theirs_in_sticky.c_str(), 4242, 4242), 0);
    cases.push_back({"another user's folder", theirs, "文件夹 " + theirs.string() + " 属于另一个用户（uid 4242）"});
    // The sticky parent passes for a folder of one's own, as in the case above, so this refusal
    // has to name both the parent and the entry in it that belongs to someone else.
    cases.push_back(
        {"another user's folder in a sticky folder", theirs_in_sticky,
         "文件夹 " + sticky_parent.string() + " 可被同组或其他用户写入，其中的 theirs 属于另一个用户（uid 4242）"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome = run_on(c.state_dir, key);
    if (c.refusal.empty()) {
      EXPECT_TRUE(outcome.started) << outcome.said;
      EXPECT_EQ(outcome.code, 0) << outcome.said;
      // The path is resolved first because one case is a link, and `mode_of` would otherwise
      // report the mode of the link instead of the folder's.
      EXPECT_EQ(mode_of(fs::canonical(c.state_dir)), 0700u);
    } else {
      EXPECT_FALSE(outcome.started);
      EXPECT_EQ(outcome.code, 1);
      EXPECT_EQ(outcome.said, refused(c.state_dir, c.refusal));
    }
  }
  // The parts it made are the user's alone too.
  EXPECT_EQ(mode_of(top.path() / "new"), 0700u);
  EXPECT_EQ(mode_of(top.path() / "new/down"), 0700u);
}

}  // namespace
}  // namespace orvik::test
