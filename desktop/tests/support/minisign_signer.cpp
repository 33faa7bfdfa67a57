#include "support/minisign_signer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <vector>

#include "core/base64.h"
#include "support/settings_env.h"

extern char** environ;

namespace orvik::test {

int run_program(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

MinisignSigner::MinisignSigner() : dir_("orvik-minisign") {
  if (run_program({"minisign", "-G", "-W", "-p", (dir_.path() / "key.pub").string(), "-s", (dir_.path() / "key.sec").string()}) != 0)
    throw std::runtime_error("minisign -G failed");
}

std::string MinisignSigner::public_key_file() const { return read_text(dir_.path() / "key.pub"); }

std::string MinisignSigner::public_key_base64() const { return base64_encode(public_key_file()); }

std::string MinisignSigner::sign(std::string_view data, const std::string& trusted_comment, bool legacy) const {
  auto file = dir_.path() / "data";
  auto sig = dir_.path() / "data.minisig";
  write_text(file, std::string(data));
  std::vector<std::string> argv{"minisign", "-S", "-s", (dir_.path() / "key.sec").string(), "-m", file.string(),
                                "-x", sig.string(), "-t", trusted_comment};
  if (legacy) argv.push_back("-l");
  if (run_program(argv) != 0) throw std::runtime_error("minisign -S failed");
  return read_text(sig);
}

std::string MinisignSigner::sign_base64(std::string_view data, const std::string& trusted_comment, bool legacy) const {
  return base64_encode(sign(data, trusted_comment, legacy));
}

}  // namespace orvik::test
