/*
 * Answers --help and --version from the raw arguments and words the complaint about a wrong one.
 * The returned number is meant as the exit code; an empty optional means neither flag was there.
 */
#include "core/program_flags.h"

#include <cstdio>
#include <string>

namespace orvik {

namespace {

void print(std::FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

}  // namespace

std::optional<int> answer_help_or_version(int argc, char** argv, std::string_view name, std::string_view version,
                                          std::string_view usage) {
  bool help = false;
  bool asked_version = false;
  // All arguments are scanned before anything is printed, so --help wins over --version in
  // whichever order they come.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    help = help || arg == "--help";
    asked_version = asked_version || arg == "--version";
  }
  if (help) {
    print(stdout, std::string(usage) + (usage.ends_with('\n') ? "" : "\n"));
    return 0;
  }
  if (asked_version) {
    print(stdout, std::string(name) + " " + std::string(version) + "\n");
    return 0;
  }
  return std::nullopt;
}

int refuse_arguments(std::string_view name, std::string_view problem) {
  print(stderr, std::string(name) + ": " + std::string(problem) + " (see " + std::string(name) + " --help)\n");
  return kWrongArguments;
}

}  // namespace orvik
