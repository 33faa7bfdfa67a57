// The installer step for real: a script started detached, given nothing of
// this process but its environment.
#include "update/installer_launch.h"

#include <fcntl.h>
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
  for (int i = 0; i < 400 && !std::filesystem::exists(listing); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::close(kLeaked);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  ASSERT_TRUE(std::filesystem::exists(listing));
  std::string fds = test::read_text(listing);
  EXPECT_EQ(fds.find("\n" + std::to_string(kLeaked) + "\n"), std::string::npos) << "the installer's descriptors:\n" << fds;
}

}  // namespace
}  // namespace orvik
