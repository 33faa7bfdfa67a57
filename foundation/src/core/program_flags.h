#pragma once
// What every program of the project answers before it reads its other
// arguments: --help (its usage) and --version, each on standard output with
// exit code 0; and the one line a wrong argument gets, with exit code 2.
#include <optional>
#include <string_view>

namespace orvik {

inline constexpr int kWrongArguments = 2;

// When an argument is --help or --version, prints the answer and returns 0;
// nothing otherwise.
std::optional<int> answer_help_or_version(int argc, char** argv, std::string_view name, std::string_view version,
                                          std::string_view usage);

// "<name>: <problem> (see <name> --help)" on standard error; returns
// kWrongArguments.
int refuse_arguments(std::string_view name, std::string_view problem);

}  // namespace orvik
