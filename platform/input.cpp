// The shared reader of standard input.
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"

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
  if (!wait) {
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
      r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return false;
    if (p.revents & POLLNVAL) {
      ended_ = true;
      return true;
    }
  }
  for (;;) {
    ssize_t n = ::read(fd_, buffer_ + len_, sizeof buffer_ - len_);
    if (n > 0) {
      len_ += static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) return false;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, -1);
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
