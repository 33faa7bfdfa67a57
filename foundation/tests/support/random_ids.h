#pragma once
// What ids drawn from a cryptographic source look like from outside.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::test {

// Why `ids` are not what a random source gives, in a sentence, or nothing:
// each must be `prefix` and `digits` lower-case hexadecimal digits (32: 128
// bits), none may come twice, and each of their bits must be set in about
// half of them (within six standard deviations; a stuck or a biased bit is
// far out).
std::optional<std::string> unguessable_ids_problem(const std::vector<std::string>& ids, std::string_view prefix,
                                                   std::size_t digits = 32);

}  // namespace orvik::test
