// A program run for its output: the text whatever its size, error output
// kept apart or taken in, a program that writes past the limit ended
// instead of waited for, and a failed start that leaves nothing.
#include "core/program_output.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "support/agent_processes.h"

namespace orvik::test {
namespace {

ChildProcess::Spec shell(std::string script) {
  ChildProcess::Spec spec;
  spec.program = "/bin/sh";
  spec.arguments = {"sh", "-c", std::move(script)};
  spec.environment = {"PATH=/usr/bin:/bin"};
  return spec;
}

TEST(ProgramOutput, GivesTheTextAndTheEnd) {
  const std::string script = "echo out; echo err >&2; exit 3";
  struct Case {
    const char* name;
    std::vector<ChildProcess::Descriptor> descriptors;
    ErrorOutput errors;
    std::string text;
  } cases[] = {
      {"error output taken in", {}, ErrorOutput::with_output, "out\nerr\n"},
      {"error output where the spec sends it", {{2}}, ErrorOutput::as_given, "out\n"},
      {"the spec's own output replaced", {{1}, {2}}, ErrorOutput::with_output, "out\nerr\n"},
  };
  for (const Case& c : cases) {
    ChildProcess::Spec spec = shell(script);
    spec.descriptors = c.descriptors;
    auto run = run_for_output(spec, c.errors, 4096);
    ASSERT_TRUE(run.ok()) << c.name << ": " << run.error();
    EXPECT_EQ(run->text, c.text) << c.name;
    EXPECT_EQ(run->exit.code, 3) << c.name;
    EXPECT_EQ(run->exit.signal, 0) << c.name;
  }
}

TEST(ProgramOutput, MoreThanAPipeHoldsIsReadWholeAndPastTheLimitEndsTheProgram) {
  constexpr std::size_t kLarge = 4u << 20;
  auto whole = run_for_output(shell("head -c " + std::to_string(kLarge) + " /dev/zero"), ErrorOutput::as_given, kLarge);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->text.size(), kLarge);
  EXPECT_EQ(whole->text.find_first_not_of('\0'), std::string::npos);
  EXPECT_TRUE(whole->exit.succeeded());

  // yes never stops by itself: only the closed pipe ends it.
  auto cut = run_for_output(shell("exec yes"), ErrorOutput::as_given, 1000);
  ASSERT_TRUE(cut.ok()) << cut.error();
  EXPECT_EQ(cut->text.size(), 1000u);
  EXPECT_EQ(cut->text.substr(0, 4), "y\ny\n");
  EXPECT_EQ(cut->exit.signal, SIGPIPE);
  EXPECT_TRUE(children_of(::getpid()).empty());
}

TEST(ProgramOutput, AFailedStartGivesTheSystemsTextAndLeavesNothing) {
  ChildProcess::Spec spec;
  spec.program = "/nonexistent/orvik-program";
  auto run = run_for_output(spec, ErrorOutput::with_output, 4096);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), "No such file or directory");
  EXPECT_TRUE(children_of(::getpid()).empty());
}

}  // namespace
}  // namespace orvik::test
