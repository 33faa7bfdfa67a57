// Descriptor I/O: every byte written through a pipe that fills up, a gone
// peer of a socket told as EPIPE (not a SIGPIPE that would end this
// process), reads and waits that ride out interrupting signals, deadlines,
// and lines read as they come.
#include "core/descriptor_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

#include "core/line_reader.h"
#include "core/pipe.h"

namespace orvik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DescriptorIo, WritesEveryByteThroughAPipeThatFillsUp) {
  Pipe pipe = Pipe::make().value();
  std::string bytes(1 << 20, '\0');
  // Multiplying by 7 runs through all 256 byte values before repeating, so a dropped or doubled
  // byte shifts the rest and shows in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  // The writer needs a thread of its own: 1 MiB exceeds a pipe's default capacity on Linux, so
  // write_all blocks until the read below drains it.
  auto written = std::async(std::launch::async, [&] {
    int failed = write_all(pipe.write_end(), bytes);
    // Without this close the reader would wait forever, since a pipe ends only once its writing
    // end is gone.
    pipe.close_write();
    return failed;
  });
  auto read = read_to_end(pipe.read_end(), std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(written.get(), 0);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, bytes);
}

TEST(DescriptorIo, ReadsStopAtTheLimitAndTellAFailure) {
  Pipe pipe = Pipe::make().value();
  ASSERT_EQ(write_all(pipe.write_end(), "0123456789"), 0);
  pipe.close_write();
  // The limit must also bound what is taken from the pipe: the six bytes left here have to come
  // back from the next call.
  EXPECT_EQ(read_to_end(pipe.read_end(), 4), "0123");
  EXPECT_EQ(read_to_end(pipe.read_end(), 100), "456789");
  // A pipe at its end gives an empty string, while the bad descriptor below gives nullopt, so
  // callers can tell the two apart.
  EXPECT_EQ(read_to_end(pipe.read_end(), 100), "");
  EXPECT_EQ(read_to_end(-1, 100), std::nullopt);
  EXPECT_EQ(write_all(-1, "x"), EBADF);
}

TEST(DescriptorIo, AGonePeerOfASocketIsEpipeNotASignal) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ::close(pair[1]);
  EXPECT_EQ(write_all(pair[0], "nobody reads this"), EPIPE);
  ::close(pair[0]);
}

TEST(DescriptorIo, WaitsEndAtTheDeadlineOrWhenThereIsSomethingToTell) {
  Pipe pipe = Pipe::make().value();
  // A deadline already past still ends the wait normally on an empty pipe; with a byte waiting,
  // the same past deadline further down must give ready.
  EXPECT_EQ(wait_ready(pipe.read_end(), POLLIN, Clock::now() - 1s), Readiness::timed_out);
  EXPECT_EQ(wait_ready(pipe.read_end(), POLLIN, Clock::now() + 20ms), Readiness::timed_out);
  ASSERT_EQ(write_all(pipe.write_end(), "x"), 0);
  EXPECT_EQ(wait_ready(pipe.read_end(), POLLIN, Clock::now() - 1s), Readiness::ready);
  Pipe hung_up = Pipe::make().value();
  hung_up.close_write();
  // Nothing was ever written here: the hang-up alone counts as ready, so that a reader goes on to
  // find the end and does not sit out the 20 seconds.
  EXPECT_EQ(wait_ready(hung_up.read_end(), POLLIN, Clock::now() + 20s), Readiness::ready);
}

// Global because a signal handler gets no context of its own, and atomic because the sending
// thread polls it while the handler counts in another.
std::atomic<int> interruptions{0};
void count_interruption(int) { interruptions.fetch_add(1); }

// Whether the thread `tid` of this process sleeps in a call.
bool sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The state letter follows the parenthesised thread name, which may itself hold spaces or
  // parentheses, hence the search from the back: in "12 (a) b) S 1" the last ")" is followed by a
  // space and then "S". An unreadable file gives empty text and so false.
  auto close_paren = text.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < text.size() && text[close_paren + 2] == 'S';
}

// Interrupts `tid` three times while it sleeps in a call, each signal
// caught by a handler installed without SA_RESTART.
void interrupt_three_times(pid_t tid) {
  // Expects the counter to start at 0. Each round waits until its signal is counted before the
  // next is sent, because pending signals of one number merge into one. A round that runs out of
  // time goes on regardless, and the caller's check of the count reports it.
  for (int sent = 1; sent <= 3; ++sent) {
    auto deadline = Clock::now() + 20s;
    while (!sleeping(tid) && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR2);
    while (interruptions.load() < sent && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  }
}

TEST(DescriptorIo, ReadsAndWaitsRideOutInterruptingSignals) {
  struct sigaction caught {};
  caught.sa_handler = count_interruption;  // no SA_RESTART: each call ends with EINTR
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR2, &caught, &before), 0);
  Pipe pipe = Pipe::make().value();
  interruptions.store(0);
  std::promise<pid_t> reader_tid;
  auto read = std::async(std::launch::async, [&] {
    // tgkill takes the kernel's thread id, not a std::thread::id, so the reader has to hand over
    // its own before it blocks.
    reader_tid.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
    char buffer[16];
    // The distinct texts tell a failed wait from a failed read once the result is compared.
    if (wait_ready(pipe.read_end(), POLLIN, Clock::now() + 60s) != Readiness::ready) return std::string("no wait");
    ssize_t got = read_some(pipe.read_end(), buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string("failed");
  });
  pid_t tid = reader_tid.get_future().get();
  interrupt_three_times(tid);  // in the wait
  EXPECT_EQ(interruptions.load(), 3);
  ASSERT_EQ(write_all(pipe.write_end(), "x"), 0);
  ASSERT_EQ(read.get(), "x");

  // This time the reader goes straight into read_some on an empty pipe, so the signals land in the
  // read itself; above, the byte was already there when the read began.
  Pipe second = Pipe::make().value();
  std::promise<pid_t> second_tid;
  auto second_read = std::async(std::launch::async, [&] {
    second_tid.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
    char buffer[16];
    ssize_t got = read_some(second.read_end(), buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string("failed");
  });
  // Back to 0 before the first signal of this half, since the helper compares the count with 1, 2
  // and 3.
  interruptions.store(0);
  interrupt_three_times(second_tid.get_future().get());  // in the read
  EXPECT_EQ(interruptions.load(), 3);
  ASSERT_EQ(write_all(second.write_end(), "y"), 0);
  EXPECT_EQ(second_read.get(), "y");
  ::sigaction(SIGUSR2, &before, nullptr);
}

TEST(Pipe, EachEndClosesWithItsHolderUnlessTaken) {
  int read_end;
  {
    Pipe pipe = Pipe::make().value();
    // Taking the end passes its ownership to the test: it outlives the holder and is closed by
    // hand at the bottom.
    read_end = pipe.take_read();
    EXPECT_EQ(pipe.read_end(), -1);
    ASSERT_EQ(write_all(pipe.write_end(), "last words"), 0);
    // The move leaves one owner of the writing end, and leaving the block closes it through
    // `moved`; otherwise the read below would never end.
    Pipe moved = std::move(pipe);
    EXPECT_EQ(pipe.write_end(), -1);  // NOLINT(bugprone-use-after-move): the moved-from pipe is what is checked
  }
  // The writing end went with its holder: the reader sees the end.
  EXPECT_EQ(read_to_end(read_end, 100), "last words");
  ::close(read_end);
}

TEST(LineReader, LinesAsTheyComeEachUpToItsLimit) {
  Pipe pipe = Pipe::make().value();
  LineReader lines(pipe.read_end(), 8);
  ASSERT_EQ(write_all(pipe.write_end(), "one\ntw"), 0);
  EXPECT_EQ(lines.next(), "one");
  // Running out of time must not lose the "tw" already read: the next write brings "o" and the
  // line comes out as "two".
  EXPECT_EQ(lines.next(Clock::now() + 20ms), std::nullopt);
  EXPECT_EQ(lines.stop(), LineReader::Stop::timed_out);
  ASSERT_EQ(write_all(pipe.write_end(), "o\n\nthree"), 0);
  EXPECT_EQ(lines.next(Clock::now() + 20s), "two");
  // An empty line is a value, not the nullopt that stands for no line.
  EXPECT_EQ(lines.next(), "");
  ASSERT_EQ(write_all(pipe.write_end(), "-and-more\n"), 0);
  // At 14 characters this exceeds the limit of 8 and still comes back, unlike the 22 characters
  // below, which arrive with no newline and stop the reader as too_long.
  EXPECT_EQ(lines.next(), "three-and-more") << "a line whose end came is whole";
  ASSERT_EQ(write_all(pipe.write_end(), "four-and-more-and-more"), 0);
  EXPECT_EQ(lines.next(), std::nullopt);
  EXPECT_EQ(lines.stop(), LineReader::Stop::too_long);

  Pipe ending = Pipe::make().value();
  LineReader last(ending.read_end());
  ASSERT_EQ(write_all(ending.write_end(), "whole\nhalf"), 0);
  ending.close_write();
  EXPECT_EQ(last.next(), "whole");
  EXPECT_EQ(last.next(), std::nullopt) << "a line without its end is no line";
  EXPECT_EQ(last.stop(), LineReader::Stop::ended);

  // A read error has its own stop reason, so it is not mistaken for the ordinary end seen just
  // above.
  LineReader broken(-1);
  EXPECT_EQ(broken.next(), std::nullopt);
  EXPECT_EQ(broken.stop(), LineReader::Stop::failed);
}

}  // namespace
}  // namespace orvik
