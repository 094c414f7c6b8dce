// The shared standard-input reader over pipes, a terminal and fd 0 itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    closeWriter();
    if (fds[0] >= 0) close(fds[0]);
  }
  int reader() const { return fds[0]; }
  void write(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      ssize_t n = ::write(fds[1], s.data() + done, s.size() - done);
      ASSERT_GT(n, 0);
      done += size_t(n);
    }
  }
  void closeWriter() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
};

// Everything the reader hands out until the end, which must then persist.
std::string drain(InputReader& in) {
  std::string out;
  for (int c; (c = in.readByte()) != InputReader::End;) out += char(c);
  EXPECT_EQ(in.readByte(), InputReader::End);
  EXPECT_TRUE(in.atEnd());
  EXPECT_TRUE(in.byteWaiting());  // the end is "waiting": readByte answers at once
  return out;
}

}  // namespace

TEST(InputReaderTest, CarriageReturnBeforeLineFeedIsDroppedOthersKept) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"uci\r\nisready\n", "uci\nisready\n"},
      {"a\rb\n", "a\rb\n"},        // lone '\r' passes
      {"x\r", "x\r"},              // '\r' right before the end
      {"\r\r\n", "\r\n"},          // only the last one belongs to the line end
      {"\n\r\n\n", "\n\n\n"},
      {"quit", "quit"},            // last line without a line end
      {std::string("a\0b\xff\n", 5), std::string("a\0b\xff\n", 5)},  // bytes, not text
  };
  for (const Case& c : cases) {
    Pipe p;
    p.write(c.in);
    p.closeWriter();
    InputReader in(p.reader());
    EXPECT_EQ(drain(in), c.out) << "input: " << c.in;
  }
}

TEST(InputReaderTest, LineEndSplitAcrossTheInternalBufferAndLongInput) {
  for (size_t prefix : {4094u, 4095u, 4096u, 8191u, 10000u}) {
    Pipe p;
    std::string text(prefix, 'a');
    text += "\r\nend\r\n";
    p.write(text);
    p.closeWriter();
    InputReader in(p.reader());
    EXPECT_EQ(drain(in), std::string(prefix, 'a') + "\nend\n") << prefix;
  }
}

TEST(InputReaderTest, ByteWaitingFollowsWhatHasArrived) {
  Pipe p;
  InputReader in(p.reader());
  EXPECT_FALSE(in.byteWaiting());  // writer open, nothing sent
  EXPECT_EQ(in.bytesWaiting(), 0u);
  EXPECT_FALSE(in.atEnd());

  p.write("ab");
  EXPECT_TRUE(in.byteWaiting());
  EXPECT_EQ(in.bytesWaiting(), 2u);
  EXPECT_EQ(in.readByte(), 'a');
  EXPECT_TRUE(in.byteWaiting());  // 'b' is in the reader's buffer now
  EXPECT_EQ(in.readByte(), 'b');
  EXPECT_FALSE(in.byteWaiting());

  // A trailing '\r' is undecided until its follower arrives.
  p.write("c\r");
  EXPECT_TRUE(in.byteWaiting());
  EXPECT_EQ(in.readByte(), 'c');
  EXPECT_FALSE(in.byteWaiting());
  p.write("\n");
  EXPECT_TRUE(in.byteWaiting());
  EXPECT_EQ(in.readByte(), '\n');
  EXPECT_FALSE(in.byteWaiting());

  p.write("\r");
  EXPECT_FALSE(in.byteWaiting());
  p.write("z");
  EXPECT_TRUE(in.byteWaiting());
  EXPECT_EQ(in.readByte(), '\r');
  EXPECT_EQ(in.readByte(), 'z');

  // The end of input is reported promptly to a poller.
  p.write("\r");
  EXPECT_FALSE(in.byteWaiting());
  p.closeWriter();
  EXPECT_TRUE(in.byteWaiting());
  EXPECT_EQ(in.readByte(), '\r');
  EXPECT_EQ(in.readByte(), InputReader::End);
  EXPECT_TRUE(in.atEnd());
}

TEST(InputReaderTest, ReadByteWaitsForBytesFromAnotherThread) {
  Pipe p;
  InputReader in(p.reader());
  Event started;
  Thread writer;
  ASSERT_TRUE(writer.start([&] {
    started.wait();
    p.write("go\r");
    p.write("\nstop");
    p.closeWriter();
  }));
  started.signal();
  EXPECT_EQ(drain(in), "go\nstop");
  writer.join();
}

// The process-wide reader really reads fd 0: run it in a child whose fd 0 is a pipe.
TEST(InputReaderTest, StandardInputReadsFileDescriptorZero) {
  Pipe p;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(p.reader(), 0);
    close(p.fds[1]);
    InputReader& in = InputReader::standardInput();
    int code = 0;
    if (&in != &InputReader::standardInput()) code = 1;
    std::string got;
    // Poll the way the search does, then block the way the main loop does.
    while (got.size() < 4) {
      if (in.byteWaiting()) got += char(in.readByte());
      else usleep(1000);
    }
    for (int c; (c = in.readByte()) != InputReader::End;) got += char(c);
    if (got != "go\nquit\n") code = 2;
    if (!in.atEnd()) code = 3;
    _exit(code);
  }
  p.write("go\r\nquit\r\n");
  p.closeWriter();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(InputReaderTest, TerminalDeliversWholeLines) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    close(master);
    GTEST_SKIP() << "no pseudo-terminal";
  }
  InputReader in(slave);
  EXPECT_TRUE(in.isTerminal());
  ASSERT_EQ(write(master, "e2e4", 4), 4);
  EXPECT_FALSE(in.byteWaiting());  // line mode: nothing until the line is complete
  ASSERT_EQ(write(master, "\n", 1), 1);
  // The terminal layer hands the line over asynchronously; wait for it without a fixed time.
  pollfd pf{slave, POLLIN, 0};
  ASSERT_EQ(poll(&pf, 1, 10000), 1);
  EXPECT_TRUE(in.byteWaiting());
  std::string got;
  while (in.byteWaiting()) got += char(in.readByte());
  EXPECT_EQ(got, "e2e4\n");
  close(slave);
  close(master);
}

TEST(InputReaderTest, PipeIsNoTerminal) {
  Pipe p;
  InputReader in(p.reader());
  EXPECT_FALSE(in.isTerminal());
}
