#pragma once
// A program run to its end for what it writes on its output: read while it
// runs, so a full pipe never holds it up, and reaped after.
#include <cstddef>
#include <string>

#include "core/child_process.h"
#include "core/result.h"

namespace orvik {

// Where the program's error output goes.
enum class ErrorOutput {
  as_given,     // wherever the spec sends descriptor 2 (this process's own when it names none)
  with_output,  // into the same text as its output
};

struct ProgramOutput {
  std::string text;  // at most the limit; past it the program writes to a closed pipe
  ChildProcess::Exit exit;
};

// `spec` started with a pipe as its descriptor 1 (and 2 with
// ErrorOutput::with_output), in place of any the spec names there. Fails
// with the system's text when it cannot start.
Result<ProgramOutput> run_for_output(ChildProcess::Spec spec, ErrorOutput errors, std::size_t limit);

}  // namespace orvik
