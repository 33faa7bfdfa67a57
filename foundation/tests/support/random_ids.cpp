/*
 * Checks a batch of ids for shape, repeats and evenly spread bits, and returns the first problem
 * found as text, or nothing.
 */
#include "support/random_ids.h"

#include <cmath>
#include <set>

namespace orvik::test {

std::optional<std::string> unguessable_ids_problem(const std::vector<std::string>& ids, std::string_view prefix,
                                                   std::size_t digits) {
  std::set<std::string> seen;
  std::vector<std::size_t> set_bits(digits * 4);
  for (const std::string& id : ids) {
    if (!id.starts_with(prefix) || id.size() != prefix.size() + digits)
      return "id " + id + " is not " + std::string(prefix) + " and " + std::to_string(digits) + " hexadecimal digits";
    if (!seen.insert(id).second) return "id " + id + " came twice";
    for (std::size_t i = 0; i < digits; ++i) {
      const char c = id[prefix.size() + i];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return "id " + id + " has a character that is no lower-case hexadecimal digit";
      // Counts each bit position on its own: an 'a' (binary 1010) as digit 2 raises counters 9 and
      // 11.
      for (int bit = 0; bit < 4; ++bit)
        if ((digit >> bit) & 1) ++set_bits[i * 4 + bit];
    }
  }
  const double n = static_cast<double>(ids.size());
  // A fair bit has a standard deviation of sqrt(n)/2, and six are allowed: 10000 ids pass with
  // 4700 to 5300 set. Up to 36 ids, the margin covers every possible count.
  const double allowed = 6 * std::sqrt(n) / 2;
  for (std::size_t bit = 0; bit < set_bits.size(); ++bit) {
    if (std::abs(static_cast<double>(set_bits[bit]) - n / 2) > allowed)
      return "bit " + std::to_string(bit) + " is set in " + std::to_string(set_bits[bit]) + " of " +
             std::to_string(ids.size()) + " ids";
  }
  return std::nullopt;
}

}  // namespace orvik::test
