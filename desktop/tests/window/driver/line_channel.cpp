/*
 * Carries newline-ended messages over one socket, driven by GLib watches that hold a bare pointer
 * to the channel. Input gathers in in_ until a line is whole and then goes to on_line_; output
 * gathers in out_, and flush() sends what the socket will take. A write watch exists only while
 * the socket refuses more. When the read side ends, on_readable() closes everything and on_closed_
 * runs last.
 */
#include "driver/line_channel.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/descriptor_io.h"

namespace orvik::test {

LineChannel::LineChannel(int fd, OnLine on_line, OnClosed on_closed)
    : fd_(fd), on_line_(std::move(on_line)), on_closed_(std::move(on_closed)) {
  // The console's own children (the local agent, an installer) never get it.
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  read_watch_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, this);
}

// Both sources go before the descriptor, since their callbacks would use a dead object. on_closed_
// is not called from here.
LineChannel::~LineChannel() {
  if (read_watch_ != 0) g_source_remove(read_watch_);
  if (write_watch_ != 0) g_source_remove(write_watch_);
  if (fd_ >= 0) ::close(fd_);
}

void LineChannel::send(std::string line) {
  if (fd_ < 0) return;
  out_ += line;
  out_ += '\n';
  flush();
}

gboolean LineChannel::on_readable(int, GIOCondition, gpointer self) {
  auto* channel = static_cast<LineChannel*>(self);
  if (channel->read_available()) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE destroys this source, so its id is forgotten first and the
  // destructor won't remove it again.
  channel->read_watch_ = 0;
  channel->close();
  return G_SOURCE_REMOVE;
}

gboolean LineChannel::on_writable(int, GIOCondition, gpointer self) {
  auto* channel = static_cast<LineChannel*>(self);
  // Cleared before flush(), which adds a new watch only when the id is 0; otherwise a second
  // refusal would leave the rest of out_ waiting.
  channel->write_watch_ = 0;
  channel->flush();
  return G_SOURCE_REMOVE;
}

bool LineChannel::read_available() {
  char buf[65536];
  for (;;) {
    ssize_t n = read_some(fd_, buf, sizeof buf);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN;
    in_.append(buf, static_cast<size_t>(n));
    // One read may hold several lines or part of one: "a\nb" delivers "a" and keeps "b" until its
    // line break arrives.
    for (size_t eol; (eol = in_.find('\n')) != std::string::npos;) {
      std::string line = in_.substr(0, eol);
      in_.erase(0, eol + 1);
      on_line_(line);
    }
  }
}

void LineChannel::flush() {
  while (!out_.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the process.
    ssize_t n = retry_interrupted([&] { return ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL); });
    if (n > 0) {
      out_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      if (write_watch_ == 0) write_watch_ = g_unix_fd_add(fd_, G_IO_OUT, on_writable, this);
      return;
    } else {
      out_.clear();  // the peer is gone; the read side reports it
      return;
    }
  }
}

void LineChannel::close() {
  // Removed before the descriptor closes, or the watch would go on polling a number the system may
  // hand out again.
  if (write_watch_ != 0) g_source_remove(write_watch_);
  write_watch_ = 0;
  ::close(fd_);
  fd_ = -1;
  out_.clear();
  if (on_closed_) on_closed_();
}

}  // namespace orvik::test
