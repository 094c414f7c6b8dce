// What bookmake, tbcompress and tbgen do to the file they write into: a link is followed, a device
// is written and left in place, a directory or an input is refused, and a signal or a failing write
// midway leaves a good older file and no temporary one.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/tools/makers.h"
#include "tools/toolfiles/toolfiles.h"

using namespace makers;

namespace {

// Starts the maker with OUT given as out (makers with a name of their own write theirs).
bool start(EngineProcess& p, const Maker& m, const std::string& out) { return p.ok() && p.start(m.args(out)); }

bool isCharacterDevice(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(MakerOutput, ALinkIsFollowedAndTheFileItNamesWritten) {
  for (const Maker& m : all()) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(m.name) + (existing ? ", link to a file" : ", link to nothing yet"));
      EngineProcess p(m.program, {});
      ASSERT_TRUE(p.ok() && m.prepare(p)) << p.error();
      std::filesystem::create_directory(p.path("real"));
      if (existing) {
        ASSERT_TRUE(p.writeFile("real/target", "old"));
        ASSERT_EQ(chmod(p.path("real/target").c_str(), 0640), 0);
      }
      ASSERT_EQ(symlink("real/target", p.path(m.output).c_str()), 0);
      ASSERT_TRUE(start(p, m, m.output));
      const ToolRun r = finish(p);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(isLink(p.path(m.output)));
      const std::optional<std::string> written = contents(p.path("real/target"));
      ASSERT_TRUE(written.has_value());
      EXPECT_GT(written->size(), 100u);
      if (existing) {
        EXPECT_EQ(modeOf(p.path("real/target")), mode_t(0640));
      }
      EXPECT_EQ(namesIn(p.path("real")), std::set<std::string>{"target"});
      EXPECT_EQ(temporaryNames(p.dir()), std::vector<std::string>{});
    }
  }
}

TEST(MakerOutput, ADeviceNodeIsWrittenIntoAndLeftInPlace) {
  for (const Maker& m : all()) {
    SCOPED_TRACE(m.name);
    EngineProcess p(m.program, {});
    ASSERT_TRUE(p.ok() && m.prepare(p)) << p.error();
    // A node of our own with the numbers of the null device; never one in /dev.
    if (mknod(p.path(m.output).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
      GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
    ASSERT_TRUE(start(p, m, m.output));
    const ToolRun r = finish(p);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(m.success), std::string::npos) << r.out;
    EXPECT_TRUE(isCharacterDevice(p.path(m.output))) << "the node was replaced or removed";
    EXPECT_EQ(temporaryNames(p.dir()), std::vector<std::string>{});
  }
}

TEST(MakerOutput, AFullDeviceIsAnErrorAndNothingIsReportedWritten) {
  if (!isCharacterDevice("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const Maker& m : all()) {
    for (bool byLink : {true, false}) {
      if (!byLink && !m.outputNamed) continue;
      SCOPED_TRACE(std::string(m.name) + (byLink ? ", through a link" : ", named"));
      EngineProcess p(m.program, {});
      ASSERT_TRUE(p.ok() && m.prepare(p)) << p.error();
      std::string out = "/dev/full";
      if (byLink) {
        ASSERT_EQ(symlink("/dev/full", p.path(m.output).c_str()), 0);
        out = m.output;
      }
      ASSERT_TRUE(start(p, m, out));
      const ToolRun r = finish(p);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find(m.success), std::string::npos) << r.out;
      EXPECT_TRUE(isCharacterDevice("/dev/full"));
      if (byLink) {
        EXPECT_TRUE(isLink(p.path(m.output)));
      }
      EXPECT_EQ(temporaryNames(p.dir()), std::vector<std::string>{});
    }
  }
}

TEST(MakerOutput, ADirectoryAsOutputIsRefused) {
  for (const Maker& m : all()) {
    SCOPED_TRACE(m.name);
    EngineProcess p(m.program, {});
    ASSERT_TRUE(p.ok() && m.prepare(p)) << p.error();
    std::filesystem::create_directory(p.path(m.output));
    ASSERT_TRUE(start(p, m, m.output));
    const ToolRun r = finish(p);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + (m.outputNamed ? m.output : "./" + m.output) + ": it is a directory"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(p.path(m.output)));
    EXPECT_EQ(temporaryNames(p.dir()), std::vector<std::string>{});
  }
}

TEST(MakerOutput, AnInputAsOutputIsRefusedAndLeftAsItWas) {
  for (const Maker& m : all()) {
    for (bool byLink : {false, true}) {
      SCOPED_TRACE(std::string(m.name) + (byLink ? ", through a link" : ", by its name"));
      EngineProcess p(m.program, {});
      ASSERT_TRUE(p.ok() && m.prepare(p)) << p.error();
      std::string out = m.input, input = m.input;
      if (!m.outputNamed) {
        // tbgen names its files itself: the second side's file leads to the first side's.
        if (!byLink) continue;
        input = "kqk.nbw";
        ASSERT_EQ(symlink("kqk.nbw", p.path("kqk.nbb").c_str()), 0);
      } else if (byLink) {
        out = "alias";
        ASSERT_EQ(symlink(m.input.c_str(), p.path(out).c_str()), 0);
      }
      const std::optional<std::string> before = contents(p.path(input));
      ASSERT_TRUE(start(p, m, out));
      const ToolRun r = finish(p);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("are the same file"), std::string::npos) << r.err;
      if (m.outputNamed) {
        EXPECT_EQ(contents(p.path(input)), before);
      }
      if (byLink) {
        EXPECT_TRUE(isLink(p.path(m.outputNamed ? out : "kqk.nbb")));
      }
      EXPECT_EQ(temporaryNames(p.dir()), std::vector<std::string>{});
    }
  }
}

TEST(MakerOutput, ASignalMidWriteLeavesTheGoodFileAndNoTemporaryOne) {
  for (const Maker& m : all()) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(m.name) + ", signal " + std::to_string(sig));
      EngineProcess p(m.program, {});
      ASSERT_TRUE(p.ok() && m.prepare(p)) << p.error();
      const std::string good = "a good file made before";
      ASSERT_TRUE(p.writeFile(m.output, good));
      // A shell may have started the tests with the signal ignored; the tool inherits that.
      struct sigaction old, plain;
      std::memset(&plain, 0, sizeof plain);
      plain.sa_handler = SIG_DFL;
      sigaction(sig, &plain, &old);
      setenv(OutputPauseVariable, "1", 1);
      const bool started = start(p, m, m.output);
      unsetenv(OutputPauseVariable);
      sigaction(sig, &old, nullptr);
      ASSERT_TRUE(started);
      // The tool stops for good after its first write into the temporary file (a generous wait,
      // for the sanitizer builds too: it is only reached when the tool never stops).
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * Wait);
      while (p.errorOutput().find("paused writing") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_NE(p.errorOutput().find("paused writing"), std::string::npos) << p.errorOutput();
      EXPECT_EQ(temporaryNames(p.dir()).size(), 1u);
      ASSERT_TRUE(p.sendSignal(sig));
      const ToolRun r = finish(p);
      EXPECT_EQ(r.status, 128 + sig) << r.err;
      EXPECT_EQ(contents(p.path(m.output)), good);
      EXPECT_EQ(temporaryNames(p.dir()), std::vector<std::string>{});
    }
  }
}

TEST(MakerOutput, AWriteFailingMidwayLeavesTheGoodFile) {
  for (const Maker& m : all()) {
    SCOPED_TRACE(m.name);
    EngineProcess p(m.program, {});
    ASSERT_TRUE(p.ok() && m.prepare(p)) << p.error();
    const std::string good = "a good file made before";
    ASSERT_TRUE(p.writeFile(m.output, good));
    // Files of the tool may not grow beyond 2 KiB, as on a disk that fills up while it writes;
    // the limit and the ignored SIGXFSZ pass on to the tool.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 2048;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool started = start(p, m, m.output);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(started);
    const ToolRun r = finish(p);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(m.success), std::string::npos) << r.out;
    EXPECT_EQ(contents(p.path(m.output)), good);
    EXPECT_EQ(temporaryNames(p.dir()), std::vector<std::string>{});
  }
}
