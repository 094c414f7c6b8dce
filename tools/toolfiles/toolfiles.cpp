// Output files written whole under a temporary name and renamed into place, the removal of
// temporary files on a signal, and whole input files.
#include "tools/toolfiles/toolfiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// ---------------------------------------------------------------- removal on a signal

// The handler may only look at lock-free state: a slot's path is filled in before the slot is
// marked watched, and the handler reads nothing else.
constexpr int SlotCount = 16;
constexpr size_t SlotPathBytes = 4096;
enum SlotState { Free, Filling, Watched };

struct Slot {
  std::atomic<int> state{Free};
  char path[SlotPathBytes];
};
Slot slots[SlotCount];

constexpr int CaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int CaughtCount = int(sizeof CaughtSignals / sizeof CaughtSignals[0]);
struct sigaction previousActions[CaughtCount];
std::once_flag handlersInstalled;

void removeWatchedFiles(int sig) {
  for (Slot& s : slots)
    if (s.state.load() == Watched) unlink(s.path);
  // The signal then does what it did before: as a rule it ends the process.
  for (int i = 0; i < CaughtCount; ++i)
    if (CaughtSignals[i] == sig) sigaction(sig, &previousActions[i], nullptr);
  raise(sig);
}

void installHandlers() {
  std::call_once(handlersInstalled, [] {
    for (int i = 0; i < CaughtCount; ++i) {
      struct sigaction old;
      if (sigaction(CaughtSignals[i], nullptr, &old) != 0) continue;
      previousActions[i] = old;
      // A signal ignored on purpose (nohup) stays ignored.
      if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
      struct sigaction action;
      std::memset(&action, 0, sizeof action);
      action.sa_handler = removeWatchedFiles;
      sigemptyset(&action.sa_mask);
      for (int sig : CaughtSignals) sigaddset(&action.sa_mask, sig);
      sigaction(CaughtSignals[i], &action, nullptr);
    }
  });
}

// ---------------------------------------------------------------- paths

std::string systemText(int code) { return std::strerror(code); }

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path with every symbolic link at its end followed; a link to nothing gives the name it
// points at, which is then made. Empty, with the reason, for a loop of links.
std::string followLinks(std::string path, std::string& why) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(size_t(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) {
      why = systemText(errno);
      return std::string();
    }
    target.resize(size_t(n));
    path = !target.empty() && target[0] == '/' ? target : directoryOf(path) + target;
  }
  why = systemText(ELOOP);
  return std::string();
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int watchScratchFile(const std::string& path) {
  installHandlers();
  if (path.size() >= SlotPathBytes) return -1;
  for (int i = 0; i < SlotCount; ++i) {
    int expected = Free;
    if (!slots[i].state.compare_exchange_strong(expected, Filling)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(Watched);
    return i;
  }
  return -1;
}

void forgetScratchFile(int slot) {
  if (slot >= 0 && slot < SlotCount) slots[slot].state.store(Free);
}

// ---------------------------------------------------------------- output files

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(std::string& error, const std::string& why) {
  error = "cannot write " + path_ + ": " + why;
  abandon();
  return false;
}

bool OutputFile::open(const std::string& path, const std::vector<std::string>& inputs, std::string& error) {
  abandon();
  path_ = path;
  direct_ = firstWriteDone_ = false;
  end_ = 0;
  std::string why;
  target_ = followLinks(path, why);
  if (target_.empty()) return fail(error, why.empty() ? systemText(ENOENT) : why);
  struct stat st;
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail(error, systemText(errno));
  if (exists) {
    if (S_ISDIR(st.st_mode)) return fail(error, "it is a directory");
    for (const std::string& input : inputs) {
      struct stat in;
      if (stat(input.c_str(), &in) == 0 && sameFile(in, st)) {
        error = input + " and " + path + " are the same file";
        return false;
      }
    }
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe takes the bytes itself; it is never replaced or removed.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) return fail(error, systemText(errno));
      direct_ = true;
      return true;
    }
  }
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = target_ + ".tmp" + std::to_string(getpid());
    if (attempt) {
      temporary_ += '.';
      temporary_ += std::to_string(attempt);
    }
    slot_ = watchScratchFile(temporary_);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    const int code = errno;
    forgetScratchFile(slot_);
    slot_ = -1;
    temporary_.clear();
    if (code != EEXIST) return fail(error, systemText(code));
  }
  if (fd_ < 0) return fail(error, systemText(EEXIST));
  // The new file keeps the permissions of the one it replaces.
  if (exists) fchmod(fd_, st.st_mode & 07777);
  return true;
}

void OutputFile::pauseForTests() {
  if (firstWriteDone_ || direct_) return;
  firstWriteDone_ = true;
  if (!std::getenv(OutputPauseVariable)) return;
  const std::string note = "paused writing " + temporary_ + "\n";
  if (::write(2, note.data(), note.size()) < 0) return;
  for (;;) pause();
}

bool OutputFile::write(const void* data, size_t size, std::string& error) {
  return writeAt(end_, data, size, error);
}

bool OutputFile::writeAt(uint64_t offset, const void* data, size_t size, std::string& error) {
  if (fd_ < 0) return fail(error, "the file is not open");
  // A pipe takes no positioned writes; bytes that follow the last ones need none.
  const bool inOrder = direct_ && offset == end_;
  const char* p = static_cast<const char*>(data);
  for (size_t done = 0; done < size;) {
    const ssize_t n = inOrder ? ::write(fd_, p + done, size - done)
                              : pwrite(fd_, p + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(error, systemText(n < 0 ? errno : ENOSPC));
    done += size_t(n);
  }
  end_ = std::max(end_, offset + size);
  pauseForTests();
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0) return fail(error, "the file is not open");
  if (!direct_ && fsync(fd_) != 0) return fail(error, systemText(errno));
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return fail(error, systemText(errno));
  if (direct_) return true;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return fail(error, systemText(errno));
  forgetScratchFile(slot_);
  slot_ = -1;
  temporary_.clear();
  return true;
}

void OutputFile::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  forgetScratchFile(slot_);
  slot_ = -1;
}

bool writeOutputFile(const std::string& path, const void* data, size_t size, const std::vector<std::string>& inputs,
                     std::string& error) {
  // Large files go in pieces, so that a signal test finds a file begun and not yet whole.
  constexpr size_t Piece = size_t(1) << 20;
  OutputFile out;
  if (!out.open(path, inputs, error)) return false;
  const char* p = static_cast<const char*>(data);
  for (size_t done = 0; done < size; done += Piece)
    if (!out.write(p + done, std::min(Piece, size - done), error)) return false;
  return out.commit(error);
}

// ---------------------------------------------------------------- input files

bool readInputFile(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + systemText(errno);
    return false;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + path + ": " + systemText(errno);
      close(fd);
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
  close(fd);
  return true;
}
