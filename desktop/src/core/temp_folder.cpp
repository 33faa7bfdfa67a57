/*
 * Picks the temporary folder and appends log-like lines to files, opening and closing the file for
 * each line. Failures are silent, so callers cannot tell whether a line was written.
 */
#include "core/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orvik {

namespace {

void write_line(int fd, std::string_view text) {
  // Text and newline are joined first so that one appending write carries both.
  std::string line(text);
  line += '\n';
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
}

}  // namespace

std::filesystem::path temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

void append_text_line(const std::filesystem::path& file, std::string_view text) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_line(fd, text);
  ::close(fd);
}

void append_own_line(const std::filesystem::path& file, std::string_view text) {
  // O_NONBLOCK: a FIFO planted at the name must not hang the writer.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat st {};
  // The check uses the open descriptor, so the file examined is the one written, even if the name
  // changes meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) write_line(fd, text);
  ::close(fd);
}

}  // namespace orvik
