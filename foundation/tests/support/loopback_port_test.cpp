// The tests' one way to a loopback port: held from the moment it is chosen,
// so no other test (or helper process) can take it before it is used.
#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>

#include "support/loopback_port.h"
#include "support/raw_client.h"

namespace orvik::test {
namespace {

bool can_bind(std::uint16_t port) {
  try {
    // The trial socket closes on return, so a successful probe does not keep the port.
    LoopbackPort other(LoopbackPort::Listen::no, port);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool connects(std::uint16_t port) {
  try {
    RawClient client(port);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Runs the same checks on a listening and a merely bound socket: both must keep others from
// binding, but only the first may accept a connection.
TEST(LoopbackPort, AChosenPortStaysTakenWhileHeld) {
  struct Case {
    const char* name;
    LoopbackPort::Listen listen;
    bool answers;
  } cases[] = {
      {"listening: a server's socket", LoopbackPort::Listen::yes, true},
      {"unlistened: an address where nothing answers", LoopbackPort::Listen::no, false},
  };
  for (const Case& c : cases) {
    LoopbackPort held(c.listen);
    ASSERT_NE(held.port(), 0) << c.name;
    EXPECT_EQ(held.base_url(), "http://127.0.0.1:" + std::to_string(held.port())) << c.name;
    EXPECT_FALSE(can_bind(held.port())) << c.name << ": another test could take it";
    EXPECT_EQ(connects(held.port()), c.answers) << c.name;
    // Asked again because the connection attempt just before must not have loosened the hold.
    EXPECT_FALSE(can_bind(held.port())) << c.name << ": still held after a connection";
  }
}

// Releases the socket inside a scope and lets the handle die there. The port must then still be
// taken and still answer, which shows that the destructor left the descriptor alone.
TEST(LoopbackPort, AHandedOverSocketIsTheNewOwnersToClose) {
  int fd = -1;
  std::uint16_t port = 0;
  {
    LoopbackPort held(LoopbackPort::Listen::yes);
    port = held.port();
    fd = held.release();
    EXPECT_EQ(held.fd(), -1);
  }
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(can_bind(port)) << "the socket went with the handle";
  EXPECT_TRUE(connects(port));
  ::close(fd);
}

}  // namespace
}  // namespace orvik::test
