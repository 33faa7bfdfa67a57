/*
 * Draws bytes from getrandom and returns them as hexadecimal text.
 */
#include "core/random_hex.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "core/descriptor_io.h"
#include "core/hex.h"

namespace orvik {

std::string random_hex(std::size_t bytes) {
  std::string drawn(bytes, '\0');
  std::size_t got = 0;
  // One call may deliver fewer bytes than asked, so each turn goes on filling from `got`.
  while (got < bytes) {
    ssize_t n = retry_interrupted([&] { return ::getrandom(drawn.data() + got, bytes - got, 0); });
    if (n < 0) throw std::system_error(errno, std::system_category(), "getrandom");
    got += static_cast<std::size_t>(n);
  }
  return lower_hex(drawn);
}

}  // namespace orvik
