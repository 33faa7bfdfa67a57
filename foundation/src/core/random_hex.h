#pragma once
// Ids and tokens that grant access, drawn from the system's cryptographic
// random source (getrandom): a seeded generator's state can be recovered
// from what it gave out, and then its next ids are known.
#include <cstddef>
#include <string>

namespace orvik {

// What an id that grants access carries at least: 128 bits.
inline constexpr std::size_t kUnguessableBytes = 16;

// `bytes` random bytes as 2 * `bytes` lower-case hexadecimal digits. Throws
// std::system_error when the source fails.
std::string random_hex(std::size_t bytes = kUnguessableBytes);

}  // namespace orvik
