#include "tests/sessions/harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

std::string baseName(const std::string& p) { return fs::path(p).filename().string(); }

// Sessions may start from several threads at once (fuzzcmd --jobs). A copy's descriptor inherited by
// another thread's child (the copy does not close on exec) would make the copied program "busy" and
// its start fail: copies and forks take turns.
std::mutex& copyOrForkLock() {
  static std::mutex m;
  return m;
}

// A sanitizer build of the program reports on its error stream, and a session need not look there.
// Every report is shown on the test's error stream and, when TOLVEX_SANITIZER_REPORTS names a
// directory, kept there, so that a CI run fails on it whatever the session checked.
void keepSanitizerReport(const std::string& errors, pid_t pid) {
  static const char* const marks[] = {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                      "WARNING: ThreadSanitizer"};
  bool found = false;
  for (const char* m : marks) found = found || errors.find(m) != std::string::npos;
  if (!found) return;
  fprintf(stderr, "sanitizer report from the program (pid %d):\n%s\n", int(pid), errors.c_str());
  const char* dir = getenv("TOLVEX_SANITIZER_REPORTS");
  if (!dir || !*dir) return;
  std::ofstream out(std::string(dir) + "/program-" + std::to_string(pid) + ".txt");
  out << errors;
}

}  // namespace

const std::string& Lines::last() const {
  static const std::string none;
  return lines.empty() ? none : lines.back();
}

std::string Lines::text() const {
  std::string t;
  for (const auto& l : lines) t += l + "\n";
  return t;
}

bool Lines::hasPrefix(const std::string& prefix) const {
  for (const auto& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

bool Lines::hasLine(const std::string& line) const {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

Lines xboardHandshake(EngineProcess& e) {
  e.writeLine("xboard");
  e.writeLine("protover 2");
  return e.readUntil("feature done=1", Wait);
}

Lines pingPong(EngineProcess& e, int n) {
  e.writeLine("ping " + std::to_string(n));
  return e.readUntil("pong " + std::to_string(n), Wait);
}

std::string EngineProcess::defaultProgram() {
#ifdef TOLVEX_PROGRAM_PATH
  if (fs::exists(TOLVEX_PROGRAM_PATH)) return TOLVEX_PROGRAM_PATH;
#endif
  std::error_code ec;
  return fs::absolute("tolvex", ec).string();
}

std::vector<std::string> EngineProcess::defaultFiles() { return {"kpk-w.bit", "kpk-b.bit"}; }

EngineProcess::EngineProcess(std::string program, std::vector<std::string> files) {
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvex-e2e-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    error_ = "cannot make a temporary directory: " + std::string(strerror(errno));
    return;
  }
  dir_ = buf.data();
  std::error_code ec;
  fs::path prog = fs::absolute(program, ec);
  program_ = path(baseName(program));
  if (!copyIn(prog.string(), baseName(program), true)) return;
  for (const auto& f : files) {
    fs::path from = fs::path(f).is_absolute() ? fs::path(f) : prog.parent_path() / f;
    if (!copyIn(from.string(), baseName(f), false)) return;
  }
}

bool EngineProcess::copyIn(const std::string& from, const std::string& name, bool executable) {
  std::lock_guard<std::mutex> turn(copyOrForkLock());
  std::error_code ec;
  fs::copy_file(from, path(name), fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error_ = "cannot copy " + from + ": " + ec.message();
    return false;
  }
  if (executable) fs::permissions(path(name), fs::perms::owner_all, fs::perm_options::add, ec);
  return true;
}

EngineProcess::~EngineProcess() {
  kill();
  closeFd(in_);
  closeFd(out_);
  if (errReader_.joinable()) errReader_.join();
  closeFd(err_);
  if (pid_ > 0) keepSanitizerReport(errText_, pid_);
  const char* keep = getenv("TOLVEX_E2E_KEEP");
  if (!dir_.empty() && !(keep && *keep)) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

void EngineProcess::closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool EngineProcess::writeFile(const std::string& name, const std::string& content) {
  if (dir_.empty()) return false;
  std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
  f << content;
  return bool(f.flush());
}

std::optional<std::string> EngineProcess::readFile(const std::string& name) const {
  std::ifstream f(path(name), std::ios::binary);
  if (!f) return std::nullopt;
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool EngineProcess::start(const std::vector<std::string>& args) { return startProgram(program_, args); }

bool EngineProcess::startProgram(const std::string& path, const std::vector<std::string>& args,
                                 const std::string& argv0, const std::string& workDir) {
  if (!ok() || pid_ > 0) return false;
  // A program that stops reading must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0) return false;
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    close(inPipe[0]), close(inPipe[1]);
    return false;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(inPipe[0]), close(inPipe[1]), close(outPipe[0]), close(outPipe[1]);
    return false;
  }
  // Everything the child needs is built before fork: it may only make async-signal-safe calls.
  std::vector<std::string> argvText;
  argvText.push_back(argv0.empty() ? path : argv0);
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string executable = path;
  const char* file = executable.c_str();
  const std::string workDirText = workDir.empty() ? dir_ : workDir;
  const char* cwd = workDirText.c_str();

  pid_t pid;
  {
    // The child never leaves this block: it runs the program or ends.
    std::lock_guard<std::mutex> turn(copyOrForkLock());
    pid = fork();
    if (pid == 0) {
      signal(SIGPIPE, SIG_DFL);
      if (chdir(cwd) != 0) _exit(126);
      // dup2 clears close-on-exec on the copies.
      if (dup2(inPipe[0], 0) < 0 || dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0) _exit(126);
      execv(file, argv.data());
      _exit(127);
    }
  }
  if (pid < 0) {
    error_ = "fork failed: " + std::string(strerror(errno));
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    return false;
  }
  pid_ = pid;
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  in_ = inPipe[1];
  out_ = outPipe[0];
  err_ = errPipe[0];
  int errFd = err_;
  errReader_ = std::thread([this, errFd] {
    char chunk[4096];
    for (;;) {
      ssize_t n = ::read(errFd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard<std::mutex> g(errMutex_);
      errText_.append(chunk, size_t(n));
    }
  });
  return true;
}

bool EngineProcess::write(const std::string& text) {
  if (in_ < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool EngineProcess::writeLine(const std::string& line) { return write(line + "\n"); }

void EngineProcess::closeStdin() { closeFd(in_); }

// Sanitizer builds run the engine several times slower: a generous wait for an
// answer (a second or more) grows with them; a short wait for silence does not.
static Clock::time_point answerDeadline(int timeoutMs) {
#ifndef TOLVEX_WAIT_SCALE
#define TOLVEX_WAIT_SCALE 1
#endif
  const long long ms = timeoutMs >= 1000 ? (long long)timeoutMs * TOLVEX_WAIT_SCALE : timeoutMs;
  return Clock::now() + std::chrono::milliseconds(ms);
}

std::optional<std::string> EngineProcess::readLine(int timeoutMs) { return readLineBy(answerDeadline(timeoutMs)); }

std::optional<std::string> EngineProcess::readLineBy(Clock::time_point deadline) {
  for (;;) {
    auto nl = outBuffer_.find('\n');
    if (nl != std::string::npos || (outEnded_ && !outBuffer_.empty())) {
      std::string line = outBuffer_.substr(0, nl);
      outBuffer_.erase(0, nl == std::string::npos ? nl : nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      transcript_.push_back(line);
      return line;
    }
    if (outEnded_ || out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    int r = poll(&p, 1, remainingMs(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;  // time-out
    char chunk[4096];
    ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      outEnded_ = true;
    else
      outBuffer_.append(chunk, size_t(n));
  }
}

Lines EngineProcess::readUntil(const std::function<bool(const std::string&)>& pred, int timeoutMs) {
  const auto deadline = answerDeadline(timeoutMs);
  Lines result;
  for (;;) {
    auto line = readLineBy(deadline);
    if (!line) return result;
    result.lines.push_back(*line);
    if (pred(*line)) {
      result.found = true;
      return result;
    }
  }
}

Lines EngineProcess::readUntil(const std::string& prefix, int timeoutMs) {
  return readUntil([&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }, timeoutMs);
}

std::optional<int> EngineProcess::waitExit(int timeoutMs) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = answerDeadline(timeoutMs);
  while (!exited_) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (remainingMs(deadline) == 0) return std::nullopt;
    usleep(2000);
  }
  // The error stream is complete once the program is gone.
  if (errReader_.joinable()) errReader_.join();
  return exitStatus_;
}

void EngineProcess::kill() {
  if (pid_ <= 0 || exited_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exited_ = true;
  exitStatus_ = 128 + SIGKILL;
}

bool EngineProcess::sendSignal(int sig) { return pid_ > 0 && !exited_ && ::kill(pid_, sig) == 0; }

std::string EngineProcess::errorOutput() {
  std::lock_guard<std::mutex> g(errMutex_);
  return errText_;
}
