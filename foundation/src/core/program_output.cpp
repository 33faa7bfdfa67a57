/*
 * Runs a child with its output led into a pipe, reads that up to a limit and then reaps it.
 */
#include "core/program_output.h"

#include <algorithm>
#include <optional>

#include "core/descriptor_io.h"
#include "core/pipe.h"

namespace orvik {

Result<ProgramOutput> run_for_output(ChildProcess::Spec spec, ErrorOutput errors, std::size_t limit) {
  auto pipe = Pipe::make();
  if (!pipe) return std::move(pipe).take_error();
  auto taken = [&](const ChildProcess::Descriptor& d) {
    return d.child == 1 || (d.child == 2 && errors == ErrorOutput::with_output);
  };
  std::erase_if(spec.descriptors, taken);
  spec.descriptors.push_back({1, pipe->write_end()});
  if (errors == ErrorOutput::with_output) spec.descriptors.push_back({2, pipe->write_end()});
  auto started = ChildProcess::start(spec);
  if (!started) return std::move(started).take_error();
  // Closed before reading: while this process holds a write end, the pipe never reports its end.
  pipe->close_write();
  std::optional<std::string> text = read_to_end(pipe->read_end(), limit);
  // Closed before the wait, or a child with more to write than the limit could block on a full
  // pipe and never exit.
  pipe->close_read();
  ChildProcess::Exit exit = started->wait();
  return ProgramOutput{text.value_or(""), exit};
}

}  // namespace orvik
