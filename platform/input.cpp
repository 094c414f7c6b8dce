// The shared reader of standard input.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/platform.h"

namespace {

std::atomic<int> terminationSeen{0};
// Written by the signal handler so that a reader waiting in poll wakes up.
int wakePipe[2] = {-1, -1};

void onTermination(int) {
  const int saved = errno;
  terminationSeen.store(1);
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &byte, 1);
  }
  errno = saved;
}

bool readable(const pollfd& p) { return (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0; }

}  // namespace

void catchTerminationSignal() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

bool terminationRequested() { return terminationSeen.load() != 0; }

InputReader& InputReader::standardInput() {
  static InputReader reader(0);
  return reader;
}

InputReader::InputReader(int fd) : fd_(fd) {}

bool InputReader::isTerminal() const { return isatty(fd_) == 1; }

// Takes in more bytes behind the unread ones. Without wait it reads only
// when poll says the descriptor is readable, so it never blocks. Returns
// true when bytes arrived or the end was seen.
bool InputReader::fill(bool wait) {
  if (ended_) return false;
  if (pos_ > 0) {
    std::memmove(buffer_, buffer_ + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
  }
  if (len_ == sizeof buffer_) return false;
  for (;;) {
    const bool stopping = terminationRequested();
    if (!wait || stopping) {
      pollfd p{fd_, POLLIN, 0};
      int r;
      do {
        r = poll(&p, 1, 0);
      } while (r < 0 && errno == EINTR);
      if (r <= 0 || !readable(p)) {
        if (!stopping) return false;
        // Terminated: what had arrived has been read, and no more is waited for.
        ended_ = true;
        return true;
      }
      if (p.revents & POLLNVAL) {
        ended_ = true;
        return true;
      }
    } else {
      pollfd p[2] = {{fd_, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
      const int r = poll(p, wakePipe[0] >= 0 ? 2 : 1, -1);
      if (r < 0 && errno == EINTR) continue;
      // Woken by the signal alone: the loop looks again without waiting.
      if (r > 0 && !readable(p[0])) continue;
    }
    ssize_t n = ::read(fd_, buffer_ + len_, sizeof buffer_ - len_);
    if (n > 0) {
      len_ += static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) return false;
      continue;
    }
    // 0 is the end of input; a read error ends it too.
    ended_ = true;
    return true;
  }
}

// Whether readByte() can answer without waiting; caller holds mutex_.
bool InputReader::readyLocked() {
  for (;;) {
    size_t unread = len_ - pos_;
    if (unread > 1 || (unread == 1 && buffer_[pos_] != '\r')) return true;
    if (ended_) return true;
    // Nothing, or a '\r' whose follower is unknown: look for more.
    if (!fill(false)) return false;
  }
}

int InputReader::readByte() {
  std::lock_guard<std::mutex> g(mutex_);
  for (;;) {
    if (pos_ == len_) {
      if (ended_ || !fill(true)) {
        if (pos_ == len_) return End;
      }
      continue;
    }
    unsigned char c = buffer_[pos_];
    if (c != '\r') {
      ++pos_;
      return c;
    }
    if (pos_ + 1 == len_ && !ended_) {
      fill(true);  // decide what the '\r' is
      continue;
    }
    ++pos_;
    if (pos_ < len_ && buffer_[pos_] == '\n') {
      ++pos_;
      return '\n';
    }
    return '\r';
  }
}

bool InputReader::byteWaiting() {
  std::lock_guard<std::mutex> g(mutex_);
  return readyLocked();
}

size_t InputReader::bytesWaiting() {
  std::lock_guard<std::mutex> g(mutex_);
  while (fill(false)) {
    if (ended_) break;
  }
  return len_ - pos_;
}

bool InputReader::atEnd() {
  std::lock_guard<std::mutex> g(mutex_);
  if (pos_ == len_ && !ended_) fill(false);
  return ended_ && pos_ == len_;
}
