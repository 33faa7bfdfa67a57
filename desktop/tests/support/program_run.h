#pragma once
// A program run to its end for a test, standard input from /dev/null.
#include <string>
#include <vector>

namespace orvik::test {

struct ProgramRun {
  int code = -1;       // its exit status; 128 + the signal that ended it; -1 when it could not start
  std::string output;  // standard output and error together
  bool ok() const { return code == 0; }
};

// `arguments` (argv[0] looked up on PATH) with this process's environment.
ProgramRun run_program(const std::vector<std::string>& arguments);

}  // namespace orvik::test
