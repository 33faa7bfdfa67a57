// Ids and tokens that grant access: drawn from the system's cryptographic
// source, so none repeats, also not in a process forked from one that drew
// before (a generator seeded once would go on the same in both).
#include "core/random_hex.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/descriptor_io.h"
#include "core/pipe.h"
#include "support/random_ids.h"

namespace orvik::test {
namespace {

TEST(RandomHex, ManyDrawsAre128BitsEachWithNoneAlikeAndNoBitBiased) {
  std::vector<std::string> ids;
  for (int i = 0; i < 20000; ++i) ids.push_back(random_hex());
  EXPECT_EQ(unguessable_ids_problem(ids, ""), std::nullopt);
  EXPECT_EQ(random_hex(3).size(), 6u);
  EXPECT_EQ(random_hex(0), "");
}

TEST(RandomHex, AForkedProcessDrawsOtherIdsThanItsParent) {
  const std::string before = random_hex();
  Pipe pipe = Pipe::make().value();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string drawn = random_hex();
    _exit(write_all(pipe.write_end(), drawn) == 0 ? 0 : 1);
  }
  pipe.close_write();
  const std::string parent = random_hex();
  auto from_child = read_to_end(pipe.read_end(), 64);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(from_child.has_value());
  EXPECT_EQ(unguessable_ids_problem({before, parent, *from_child}, ""), std::nullopt);
}

}  // namespace
}  // namespace orvik::test
