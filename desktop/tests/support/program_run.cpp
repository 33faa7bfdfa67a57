/*
 * Runs a command to its end and folds a failed start, an exit status and a death by signal into
 * one integer, with the text beside it.
 */
#include "support/program_run.h"

#include "core/child_process.h"
#include "core/env.h"
#include "core/program_output.h"

namespace orvik::test {

ProgramRun run_program(const std::vector<std::string>& arguments) {
  ChildProcess::Spec spec;
  spec.program = arguments.front();
  spec.arguments = arguments;
  spec.environment = ChildEnvironment::current().entries();
  spec.descriptors = {{0}};
  spec.lookup = ChildProcess::Lookup::path;
  auto ran = run_for_output(spec, ErrorOutput::with_output, 1 << 20);
  if (!ran) return {-1, ran.error()};
  // A program ended by SIGKILL (9) gives 137.
  return {ran->exit.signal ? 128 + ran->exit.signal : ran->exit.code, ran->text};
}

}  // namespace orvik::test
