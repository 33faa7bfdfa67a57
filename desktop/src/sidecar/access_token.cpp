/*
 * Collects kernel random bytes until a fixed buffer is full, then encodes them as text.
 */
#include "sidecar/access_token.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "core/descriptor_io.h"
#include "core/hex.h"

namespace orvik {

std::string make_access_token() {
  char bytes[16];
  std::size_t got = 0;
  // A call may return short: after 10 bytes, the next asks for 6 at offset 10.
  while (got < sizeof bytes) {
    ssize_t n = retry_interrupted([&] { return ::getrandom(bytes + got, sizeof bytes - got, 0); });
    if (n < 0) throw std::system_error(errno, std::system_category(), "getrandom");
    got += static_cast<std::size_t>(n);
  }
  return lower_hex(std::string_view(bytes, sizeof bytes));
}

}  // namespace orvik
