#pragma once
// JSON lines over an inherited socket, on the GTK main loop: reads whole
// lines as they arrive and writes answers without ever blocking the loop
// (what the peer has not taken yet waits in a buffer).
#include <glib.h>

#include <functional>
#include <string>

namespace orvik::test {

class LineChannel {
 public:
  using OnLine = std::function<void(const std::string& line)>;
  using OnClosed = std::function<void()>;

  // Takes `fd` over (non-blocking, closed on exec).
  LineChannel(int fd, OnLine on_line, OnClosed on_closed);
  ~LineChannel();
  LineChannel(const LineChannel&) = delete;
  LineChannel& operator=(const LineChannel&) = delete;

  // `line` must not hold a line break; one is added.
  void send(std::string line);

 private:
  static gboolean on_readable(int fd, GIOCondition condition, gpointer self);
  static gboolean on_writable(int fd, GIOCondition condition, gpointer self);
  bool read_available();  // false once the peer is gone
  void flush();
  void close();

  int fd_;
  OnLine on_line_;
  OnClosed on_closed_;
  std::string in_;
  std::string out_;
  guint read_watch_ = 0;
  guint write_watch_ = 0;
};

}  // namespace orvik::test
