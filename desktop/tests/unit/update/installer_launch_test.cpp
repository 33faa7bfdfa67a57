// The installer step for real: a script started detached, given nothing of
// this process but its environment.
#include "update/installer_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/settings_env.h"
#include "support/temp_dir.h"

namespace orvik {
namespace {

// The console's own connections (the websocket library opens them without
// close-on-exec) must not live on in the installer after the console exits.
TEST(InstallerLaunch, TheInstallerInheritsNoDescriptorButItsStreams) {
  test::TempDir dir("orvik-installer-launch");
  const std::filesystem::path listing = dir.path() / "fds";
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);  // inheritable, as such a connection is
  constexpr int kLeaked = 57;
  ASSERT_EQ(::dup2(pipe_fds[1], kLeaked), kLeaked);

  std::string script = "#!/bin/sh\nls /proc/$$/fd > '" + listing.string() + ".part' && mv '" + listing.string() +
                       ".part' '" + listing.string() + "'\n";
  ASSERT_TRUE(launch_installer(script).ok());
  for (int i = 0; i < 400 && !std::filesystem::exists(listing); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::close(kLeaked);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  ASSERT_TRUE(std::filesystem::exists(listing));
  std::string fds = test::read_text(listing);
  EXPECT_EQ(fds.find("\n" + std::to_string(kLeaked) + "\n"), std::string::npos) << "the installer's descriptors:\n"
                                                                                << fds;
}

// What the starting thread blocks or ignores (a library's SIGPIPE, a stop
// signal held for a signal loop) is not the installer's: it must end on its
// own system's stop signals.
TEST(InstallerLaunch, TheInstallerStartsWithDefaultSignalsAndAnEmptyMask) {
  test::TempDir dir("orvik-installer-launch");
  const std::filesystem::path status = dir.path() / "status";
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigset_t mask;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &mask), 0);
  sighandler_t pipe_disposition = ::signal(SIGPIPE, SIG_IGN);
  sighandler_t hangup_disposition = ::signal(SIGHUP, SIG_IGN);

  // exec: a shell blocks every signal around each fork, so it reads its
  // own state.
  std::string script = "#!/bin/sh\nexec grep -E '^Sig(Blk|Ign):' /proc/self/status > '" + status.string() + "'\n";
  Status launched = launch_installer(script);
  ::signal(SIGHUP, hangup_disposition);
  ::signal(SIGPIPE, pipe_disposition);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ASSERT_TRUE(launched.ok()) << launched.error();
  // Two lines of 25 bytes each.
  for (int i = 0; i < 400 && test::read_text(status).size() < 50; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string text = test::read_text(status);
  ASSERT_EQ(text.size(), 50u) << text;
  // Left out: the C library's own signals between 31 and SIGRTMIN, which it
  // keeps ignored in every child it starts.
  std::uint64_t own = 0;
  for (int number = 32; number < SIGRTMIN; ++number) own |= 1ull << (number - 1);
  EXPECT_EQ(text.substr(0, 8), "SigBlk:\t");
  EXPECT_EQ(std::stoull(text.substr(8, 16), nullptr, 16) & ~own, 0u) << text;
  EXPECT_EQ(text.substr(25, 8), "SigIgn:\t");
  EXPECT_EQ(std::stoull(text.substr(33, 16), nullptr, 16) & ~own, 0u) << text;
}

}  // namespace
}  // namespace orvik
