// A sealed file against everyone who could reach it: this process through
// its descriptor, and any process of the user's through its name under
// /proc, opened anew for writing as a program handed it would open it.
#include "core/sealed_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "core/descriptor_io.h"
#include "core/sha256.h"

namespace orvik {
namespace {

TEST(SealedFile, NoOneCanChangeItAndItsDigestIsReadThroughTheDescriptor) {
  const std::string bytes = "!<arch>\ndebian-binary   " + std::string(200000, 'x');
  auto file = SealedFile::make("orvik-test", bytes);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_NE(::fcntl(file->fd(), F_GETFD) & FD_CLOEXEC, 0);

  const std::string name = "/proc/self/fd/" + std::to_string(file->fd());
  int reopened = ::open(name.c_str(), O_RDWR);
  for (int fd : {file->fd(), reopened}) {
    if (fd < 0) continue;  // refused outright
    EXPECT_NE(::pwrite(fd, "y", 1, 0), 1);
    EXPECT_NE(::ftruncate(fd, 1), 0);
    EXPECT_NE(::ftruncate(fd, static_cast<off_t>(bytes.size()) + 1), 0);
    EXPECT_EQ(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    EXPECT_NE(::fcntl(fd, F_ADD_SEALS, 0), 0) << "its seals can still change";
  }
  if (reopened >= 0) ::close(reopened);

  auto digest = file->sha256_hex();
  ASSERT_TRUE(digest.ok()) << digest.error();
  EXPECT_EQ(*digest, sha256_hex(bytes));
  // What a program handed it reads by its name is the same.
  int read_back = ::open(name.c_str(), O_RDONLY);
  ASSERT_GE(read_back, 0);
  EXPECT_EQ(read_to_end(read_back, bytes.size() + 1), bytes);
  ::close(read_back);
}

}  // namespace
}  // namespace orvik
