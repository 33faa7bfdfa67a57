// Both of the project's programs asked for their usage and version, and
// given arguments they do not take, as a person at a terminal would.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/program_output.h"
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
      {kAgent, {"--help"}, 0, "usage: yaskel_server\n", ""},
      {kAgent, {"--version"}, 0, "yaskel_server " + kVersion + "\n", ""},
      {kAgent, {"--port"}, 2, "", "yaskel_server: takes no arguments, only --help or --version" + see_agent},
  };
}

class ProgramFlags : public ::testing::TestWithParam<Asked> {};

TEST_P(ProgramFlags, AnswerAsAPersonExpects) {
  const Asked& asked = GetParam();
  auto folder = ScratchFolder::create("orvik-program-flags");
  ASSERT_TRUE(folder.ok()) << folder.error();
  const auto errors_path = folder->path() / "stderr";
  int errors = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(errors, 0);
  ChildProcess::Spec spec;
  spec.program = asked.program;
  spec.arguments = {asked.program};
  spec.arguments.insert(spec.arguments.end(), asked.args.begin(), asked.args.end());
  // An empty environment: no token or key comes from anywhere but the arguments.
  spec.descriptors = {{0}, {2, errors}};
  auto ran = run_for_output(spec, ErrorOutput::as_given, 64 * 1024);
  ::close(errors);
  ASSERT_TRUE(ran.ok()) << ran.error();
  std::stringstream error_text;
  error_text << std::ifstream(errors_path).rdbuf();

  EXPECT_TRUE(ran->exit.signal == 0 && ran->exit.code == asked.code) << "exit " << ran->exit.code;
  if (asked.output_begins.empty())
    EXPECT_EQ(ran->text, "");
  else
    EXPECT_TRUE(ran->text.starts_with(asked.output_begins)) << ran->text;
  EXPECT_EQ(error_text.str(), asked.error_line);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramFlags, ::testing::ValuesIn(cases()));

}  // namespace
}  // namespace orvik::test
