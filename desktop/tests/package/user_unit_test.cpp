// The interview service's systemd user unit as its package holds it:
// systemd's own check finds nothing to say of it (its manual page found in
// the package), and what it runs, run as the user's manager runs it (its
// specifiers for the user's config and state folders, its umask), makes the
// key in the config folder once, starts the service with that key and keeps
// an interview in the state folder across a restart.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/child_process.h"
#include "core/json_read.h"
#include "core/line_reader.h"
#include "core/pipe.h"
#include "core/private_files.h"
#include "net/http/http_client.h"
#include "package/console_package.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/temp_home.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kProgram = "/usr/bin/orvik-interview-service";

// The value of the unit's line `key=`.
std::string unit_value(const std::string& unit, const std::string& key) {
  std::stringstream in(unit);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  return "";
}

std::string with_folders(std::string text, const TempHome& home) {
  for (auto [specifier, folder] : {std::pair{"%E", home.config_home()}, std::pair{"%S", home.root() / ".local/state"}})
    for (std::size_t at = text.find(specifier); at != std::string::npos; at = text.find(specifier, at))
      text.replace(at, 2, folder.string());
  return text;
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The unit's service started as its manager starts it, from the unpacked
// tree, on a free port in place of its fixed one.
class UnitService {
 public:
  UnitService(const fs::path& tree, const std::string& exec_start, const TempHome& home) {
    std::stringstream words(with_folders(exec_start, home));
    for (std::string word; words >> word;) spec_.arguments.push_back(word);
    spec_.arguments[0] = (tree / kProgram.substr(1)).string();
    auto port = std::find(spec_.arguments.begin(), spec_.arguments.end(), "--port");
    if (port != spec_.arguments.end()) *(port + 1) = "0";
    spec_.program = spec_.arguments[0];
    spec_.environment = {"HOME=" + home.root().string()};
    Pipe out = Pipe::make().value();
    spec_.descriptors = {{0}, {1, out.write_end()}};
    auto started = ChildProcess::start(spec_);
    out.close_write();
    if (!started) throw std::runtime_error(started.error());
    process_.emplace(std::move(started).value());
    auto line = LineReader(out.read_end()).next(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (!line) throw std::runtime_error("the unit's service printed no port");
    port_ = *line;
  }
  ~UnitService() {
    if (process_) process_->stop(std::chrono::seconds(10));
  }

  int stop() {
    process_->signal(SIGTERM);
    int code = process_->wait().code;
    process_.reset();
    return code;
  }

  json call(const std::string& method, const std::string& path, const std::string& key) const {
    auto client = http::Client::build(30).value();
    auto sent = client.send(
        {method, "http://[::1]:" + port_ + path, {{"X-API-Key", key}, {"Content-Type", "application/json"}}, "{}"});
    if (auto* failed = std::get_if<http::TransportError>(&sent)) throw std::runtime_error(failed->message);
    const auto& response = std::get<http::Response>(sent);
    EXPECT_EQ(response.head.status, 200) << path << " " << response.body;
    return read_json(response.body).value();
  }

 private:
  ChildProcess::Spec spec_;
  std::optional<ChildProcess> process_;
  std::string port_;
};

TEST(UserUnit, SystemdFindsNothingToSayOfItAndWhatItRunsKeepsTheKeyAndTheInterviewsInTheUsersFolders) {
  TempDir tree("orvik-unit-tree");
  unpack_package(built_package("orvik-interview-service"), tree.path());
  const fs::path unit_path = tree.path() / "usr/lib/systemd/user/orvik-interview-service.service";
  const std::string unit = read_whole_file(unit_path, 1 << 16).value_or("");
  const std::string exec_start = unit_value(unit, "ExecStart");
  // Where start.sh --interview runs it, the console's API base http://[::1]:8377.
  EXPECT_TRUE(exec_start.starts_with(kProgram + " ")) << exec_start;
  EXPECT_NE(exec_start.find(" --host ::1 --port 8377 "), std::string::npos) << exec_start;
  EXPECT_EQ(unit_value(unit, "Restart"), "on-failure");
  EXPECT_EQ(unit_value(unit, "Documentation"), "man:orvik-interview-service(1)");
  ASSERT_TRUE(fs::exists(tree.path() / kProgram.substr(1)));

  {
    // systemd's check, on the unit as packed but for the program's place in
    // the unpacked tree; its manual page is looked up there too.
    TempDir check("orvik-unit-check");
    ASSERT_EQ(::chmod(check.path().c_str(), 0700), 0);
    std::string copy = std::regex_replace(unit, std::regex(kProgram), (tree.path() / kProgram.substr(1)).string());
    ASSERT_TRUE(replace_file_contents(check.path() / "orvik-interview-service.service", copy).ok());
    ProgramRun verified = run_program(
        {"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + check.path().string(), "XDG_RUNTIME_DIR=" + check.path().string(),
         "MANPATH=" + (tree.path() / "usr/share/man").string(), "systemd-analyze", "--user", "verify",
         (check.path() / "orvik-interview-service.service").string()});
    EXPECT_TRUE(verified.ok() && verified.output.empty()) << verified.output;
  }

  // Its first step, under its umask, twice: the key is made once.
  TempHome home;
  const std::string umask = "umask " + unit_value(unit, "UMask") + " && ";
  const std::string before_start = with_folders(unit_value(unit, "ExecStartPre"), home);
  ASSERT_TRUE(run_program({"/bin/sh", "-c", umask + before_start}).ok()) << before_start;
  const fs::path key_file = home.config_home() / "orvik/interview-service.key";
  const std::string key = read_whole_file(key_file, 4096).value_or("");
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{48}"))) << key;
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);
  ASSERT_TRUE(run_program({"/bin/sh", "-c", umask + before_start}).ok());
  EXPECT_EQ(read_whole_file(key_file, 4096), key) << "the key of the first start stays";

  std::string session;
  {
    UnitService service(tree.path(), exec_start, home);
    session = service.call("POST", "/api/v1/interview/session", key)["session_id"];
    EXPECT_EQ(service.stop(), 0);
  }
  const fs::path kept = home.root() / ".local/state/orvik/interview-sessions";
  EXPECT_EQ(mode_of(kept), 0700u);
  EXPECT_TRUE(fs::exists(kept / (session + ".json")));
  UnitService again(tree.path(), exec_start, home);
  EXPECT_EQ(again.call("GET", "/api/v1/interview/" + session, key)["session_id"], session);
}

}  // namespace
}  // namespace orvik::test
