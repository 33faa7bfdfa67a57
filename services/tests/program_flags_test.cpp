// Both of the project's programs asked for their usage and version, and
// given arguments they do not take, as a person at a terminal would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/child_process.h"
#include "core/temp_folder.h"

namespace orvik::test {
namespace {

struct Asked {
  std::string program;
  std::vector<std::string> args;
  int code;
  // What standard output begins with; empty: nothing at all.
  std::string output_begins;
  // The one line on standard error; empty: nothing at all.
  std::string error_line;
};

void PrintTo(const Asked& asked, std::ostream* out) {
  *out << asked.program.substr(asked.program.rfind('/') + 1);
  for (const auto& arg : asked.args) *out << " " << arg;
}

const std::string kService = ORVIK_INTERVIEW_SERVICE;
const std::string kAgent = YASKEL_SERVER;
const std::string kVersion = ORVIK_APP_VERSION;

std::vector<Asked> cases() {
  const std::string see_service = " (see orvik-interview-service --help)\n";
  const std::string see_agent = " (see yaskel_server --help)\n";
  const std::string kNoAddress = "orvik-interview-service: --host needs an IP address, such as 127.0.0.1 or ::1";
  return {
      {kService, {"--help"}, 0, "usage: orvik-interview-service (--key K | --key-file PATH)", ""},
      {kService, {"--port", "8377", "--help"}, 0, "usage: orvik-interview-service", ""},
      {kService, {"--version"}, 0, "orvik-interview-service " + kVersion + "\n", ""},
      {kService, {"--bogus"}, 2, "", "orvik-interview-service: unknown option --bogus" + see_service},
      {kService, {"--port"}, 2, "", "orvik-interview-service: missing value after --port" + see_service},
      {kService, {"--bogus", "1"}, 2, "", "orvik-interview-service: unknown option --bogus" + see_service},
      {kService, {}, 2, "", "orvik-interview-service: a key is required (--key or --key-file)" + see_service},
      {kService,
       {"--key", "0123456789", "--port", "x"},
       2,
       "",
       "orvik-interview-service: --port needs a number from 0 to 65535" + see_service},
      // The key from a file: a regular file only its owner may read, opened without waiting.
      {kService,
       {"--key-file", "{dir}/fifo"},
       2,
       "",
       "orvik-interview-service: the key file {dir}/fifo is not a regular file" + see_service},
      {kService,
       {"--key-file", "{dir}"},
       2,
       "",
       "orvik-interview-service: the key file {dir} is not a regular file" + see_service},
      {kService,
       {"--key-file", "{dir}/missing"},
       2,
       "",
       "orvik-interview-service: cannot read the key file {dir}/missing: No such file or directory" + see_service},
      {kService,
       {"--key-file", "{dir}/shared"},
       2,
       "",
       "orvik-interview-service: the key file {dir}/shared is open to other users; make it yours alone: chmod 600 "
       "{dir}/shared" +
           see_service},
      // An address to listen on as written, refused before anything starts.
      {kService, {"--key-file", "{dir}/key", "--host", ""}, 2, "", kNoAddress + see_service},
      {kService, {"--key-file", "{dir}/key", "--host", "localhost"}, 2, "", kNoAddress + see_service},
      {kService, {"--key-file", "{dir}/key", "--host", "127.1"}, 2, "", kNoAddress + see_service},
      {kService, {"--key-file", "{dir}/key", "--host", "999.0.0.1"}, 2, "", kNoAddress + see_service},
      {kService, {"--key-file", "{dir}/key", "--host", "0"}, 2, "", kNoAddress + see_service},
      // An address of no interface here: it says why once.
      {kService,
       {"--key-file", "{dir}/key", "--host", "192.0.2.1", "--port", "0", "--state-dir", "{dir}/state"},
       3,
       "",
       "orvik-interview-service: cannot listen on 192.0.2.1:0: Cannot assign requested address\n"},
      {kService,
       {"--key-file", "{dir}/key", "--host", "2001:db8::1", "--port", "0", "--state-dir", "{dir}/state"},
       3,
       "",
       "orvik-interview-service: cannot listen on [2001:db8::1]:0: Cannot assign requested address\n"},
      {kAgent, {"--help"}, 0, "usage: yaskel_server\n", ""},
      {kAgent, {"--version"}, 0, "yaskel_server " + kVersion + "\n", ""},
      {kAgent, {"--port"}, 2, "", "yaskel_server: takes no arguments, only --help or --version" + see_agent},
  };
}

class ProgramFlags : public ::testing::TestWithParam<Asked> {};

// "{dir}" in a case's arguments and error line: a folder of the test's own
// holding "key" (a good key file, 0600), "shared" (the same key, 0644),
// "fifo" (a FIFO no one writes to) and nothing at "missing".
std::string in_folder(std::string text, const std::string& folder) {
  for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at))
    text.replace(at, 5, folder);
  return text;
}

void make_key_files(const std::filesystem::path& folder) {
  for (const auto& [name, mode] : {std::pair{"key", 0600}, std::pair{"shared", 0644}}) {
    std::ofstream(folder / name) << "iv-test-key-0123456789\n";
    ASSERT_EQ(::chmod((folder / name).c_str(), mode), 0);
  }
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
}

TEST_P(ProgramFlags, AnswerAsAPersonExpects) {
  const Asked& asked = GetParam();
  auto folder = ScratchFolder::create("orvik-program-flags");
  ASSERT_TRUE(folder.ok()) << folder.error();
  const std::string dir = folder->path().string();
  make_key_files(folder->path());
  const auto output_path = folder->path() / "stdout";
  const auto errors_path = folder->path() / "stderr";
  int output = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int errors = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(output, 0);
  ASSERT_GE(errors, 0);
  ChildProcess::Spec spec;
  spec.program = asked.program;
  spec.arguments = {asked.program};
  for (const auto& arg : asked.args) spec.arguments.push_back(in_folder(arg, dir));
  // An empty environment: no token or key comes from anywhere but the arguments.
  spec.descriptors = {{0}, {1, output}, {2, errors}};
  auto started = ChildProcess::start(spec);
  ::close(output);
  ::close(errors);
  ASSERT_TRUE(started.ok()) << started.error();
  // Every case ends by itself; one that does not is held up (a FIFO opened to wait on).
  auto exit = started->wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(60));
  ASSERT_TRUE(exit.has_value()) << "it did not end";
  std::stringstream output_text;
  output_text << std::ifstream(output_path).rdbuf();
  std::stringstream error_text;
  error_text << std::ifstream(errors_path).rdbuf();

  EXPECT_TRUE(exit->signal == 0 && exit->code == asked.code) << "exit " << exit->code << " " << error_text.str();
  if (asked.output_begins.empty())
    EXPECT_EQ(output_text.str(), "");
  else
    EXPECT_TRUE(output_text.str().starts_with(asked.output_begins)) << output_text.str();
  EXPECT_EQ(error_text.str(), in_folder(asked.error_line, dir));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramFlags, ::testing::ValuesIn(cases()));

}  // namespace
}  // namespace orvik::test
