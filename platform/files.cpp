// Files, mappings, directories and system error texts.
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {
thread_local int lastError = 0;

void fail(int code) { lastError = code; }

uintptr_t pageSize() {
  static const uintptr_t size = [] {
    long s = sysconf(_SC_PAGESIZE);
    return static_cast<uintptr_t>(s > 0 ? s : 4096);
  }();
  return size;
}

FileHandle openWith(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    fail(errno);
    return InvalidFile;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail(EISDIR);
    return InvalidFile;
  }
  return fd;
}
}  // namespace

int lastSystemError() { return lastError; }

std::string systemErrorText(int code) {
  char buf[256];
  // The GNU strerror_r may return a static text instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? std::string(text) : std::string("unknown error");
}

std::string lastSystemErrorText() { return systemErrorText(lastError); }

FileHandle openFileReadWrite(const std::string& path) { return openWith(path, O_RDWR); }

FileHandle openFileReadOnly(const std::string& path) { return openWith(path, O_RDONLY); }

namespace {
int lockRetrying(int fd, int operation) {
  int r;
  do {
    r = ::flock(fd, operation);
  } while (r < 0 && errno == EINTR);
  return r;
}
}  // namespace

FileHandle openSharedAppendFile(const std::string& path, bool fresh) {
  const FileHandle fd = openWith(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd == InvalidFile) return InvalidFile;
  // Each writer holds a shared lock for as long as it has the file open; only a process that
  // gets the lock alone knows that nobody else writes the file, and only it may empty it.
  struct stat st;
  if (fresh && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockRetrying(fd, LOCK_EX | LOCK_NB) == 0) {
    if (::ftruncate(fd, 0) != 0) {
      fail(errno);
      ::close(fd);
      return InvalidFile;
    }
  }
  // Turning the lock into a shared one (or taking one) waits only while another opener empties
  // the file, which takes no time; a lock held for longer by something else is not waited for,
  // nor is one on a file system without locks: the appends work all the same.
  for (int tries = 0; tries < 100 && lockRetrying(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fd;
}

bool appendToFile(FileHandle file, const void* buffer, size_t size) {
  const char* p = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::write(file, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {
// Writes size zero bytes from the start; the fd is left at offset 0. False with the error set.
bool writeZeros(FileHandle fd, uint64_t size) {
  // Write the zeros rather than leave a sparse hole, so a full disk shows up here.
  static const char zeros[65536] = {};
  uint64_t left = size;
  while (left > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, sizeof zeros));
    ssize_t n = ::write(fd, zeros, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    left -= static_cast<uint64_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) < 0) {
    fail(errno);
    return false;
  }
  return true;
}

// The new file is written under a name of its own and renamed over the old one. Emptying the old
// file in place would fault the next access of any other process that has it mapped (two engines
// started at once in one directory both make "position.bin"), and would show a half-written file
// to one that opens it meanwhile. False when no such name can be made (a directory the process may
// not write, or a path that is a link, written through as before): then the file is emptied in place.
bool createByRename(const std::string& path, uint64_t size, FileHandle& result) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string temp = path + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + ".tmp";
    FileHandle fd = openWith(temp, O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd == InvalidFile) {
      if (lastError == EEXIST) continue;
      return false;
    }
    const bool written = writeZeros(fd, size);
    if (written && ::rename(temp.c_str(), path.c_str()) == 0) {
      result = fd;
      return true;
    }
    const int code = written ? errno : lastError;
    ::close(fd);
    ::unlink(temp.c_str());
    fail(code);
    // The old file is left as it was.
    result = InvalidFile;
    return true;
  }
  return false;
}
}  // namespace

FileHandle createZeroFile(const std::string& path, uint64_t size) {
  FileHandle fd = InvalidFile;
  if (createByRename(path, size, fd)) return fd;
  fd = openWith(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd == InvalidFile) return InvalidFile;
  if (!writeZeros(fd, size)) {
    const int code = lastError;
    ::close(fd);
    ::unlink(path.c_str());
    fail(code);
    return InvalidFile;
  }
  return fd;
}

int removeStaleZeroFileTemporaries(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string prefix = path.substr(dir.size()) + ".";
  int removed = 0;
  for (const std::string& name : listDirectoryFiles(dir)) {
    // Only the names createByRename() makes: <name>.<pid>.<serial>.tmp
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::string::size_type dot = middle.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 == middle.size() ||
        middle.find_first_not_of("0123456789.") != std::string::npos || middle.find('.', dot + 1) != std::string::npos)
      continue;
    const long pid = std::strtol(middle.substr(0, dot).c_str(), nullptr, 10);
    // This process makes its temporaries only inside createZeroFile(), never while this runs.
    const bool running = pid > 0 && pid != long(getpid()) && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
    if (pid <= 0 || running) continue;
    struct stat st;
    const std::string full = dir + name;
    if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(full.c_str()) == 0) ++removed;
  }
  return removed;
}

bool isPermissionError(int code) { return code == EACCES || code == EPERM || code == EROFS; }

namespace {
bool identityOf(const struct stat& st, FileIdentity& id) {
  id.device = uint64_t(st.st_dev);
  id.inode = uint64_t(st.st_ino);
  id.size = int64_t(st.st_size);
  id.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}
}  // namespace

bool fileIdentity(FileHandle file, FileIdentity& id) {
  struct stat st;
  if (file == InvalidFile || fstat(file, &st) != 0) {
    fail(file == InvalidFile ? EBADF : errno);
    return false;
  }
  return identityOf(st, id);
}

bool fileIdentity(const std::string& path, FileIdentity& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    fail(errno);
    return false;
  }
  return identityOf(st, id);
}

bool isTransientOpenError(int code) { return code == EMFILE || code == ENFILE || code == ENOMEM; }

bool raiseOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    fail(errno);
    return false;
  }
  if (limit.rlim_cur == limit.rlim_max) return true;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    fail(errno);
    return false;
  }
  return true;
}

void closeFile(FileHandle file) {
  if (file != InvalidFile) ::close(file);
}

int64_t readFileAt(FileHandle file, void* buffer, size_t size, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX) || size > uint64_t(INT64_MAX) - offset) {
    fail(EINVAL);
    return -1;
  }
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(file, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(errno);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool writeFileAt(FileHandle file, const void* buffer, size_t size, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX) || size > uint64_t(INT64_MAX) - offset) {
    fail(EINVAL);
    return false;
  }
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(file, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

int64_t fileSize(FileHandle file) {
  struct stat st;
  if (file == InvalidFile) {
    fail(EBADF);
    return -1;
  }
  if (fstat(file, &st) != 0) {
    fail(errno);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

int64_t fileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    fail(errno);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileMapping createMapping(FileHandle file, bool writable) {
  FileMapping m;
  int64_t size = fileSize(file);
  if (size < 0) return m;
  if (size == 0) {
    fail(EINVAL);  // nothing to map, as an empty file cannot be mapped elsewhere either
    return m;
  }
  int flags = fcntl(file, F_GETFL);
  if (flags < 0) {
    fail(errno);
    return m;
  }
  if (writable && (flags & O_ACCMODE) == O_RDONLY) {
    fail(EACCES);  // refuse here rather than at the first view
    return m;
  }
  m.file = file;
  m.size = static_cast<uint64_t>(size);
  m.writable = writable;
  return m;
}

void closeMapping(FileMapping& mapping) { mapping = FileMapping(); }

void* mapView(const FileMapping& mapping, uint64_t offset, size_t size) {
  if (!mapping.valid()) {
    fail(EBADF);
    return nullptr;
  }
  if (size == 0 || offset > mapping.size || size > mapping.size - offset) {
    fail(EINVAL);
    return nullptr;
  }
  // The file may have shrunk since the mapping was made.
  int64_t now = fileSize(mapping.file);
  if (now < 0) return nullptr;
  if (offset + size > static_cast<uint64_t>(now)) {
    fail(EINVAL);
    return nullptr;
  }
  uint64_t delta = offset % pageSize();
  int prot = PROT_READ | (mapping.writable ? PROT_WRITE : 0);
  void* base = mmap(nullptr, size + delta, prot, MAP_SHARED, mapping.file, static_cast<off_t>(offset - delta));
  if (base == MAP_FAILED) {
    fail(errno);
    return nullptr;
  }
  return static_cast<char*>(base) + delta;
}

namespace {
// The page-aligned start and length behind a view that mapView() gave.
void viewPages(void* view, size_t size, void*& base, size_t& length) {
  uintptr_t p = reinterpret_cast<uintptr_t>(view);
  uintptr_t delta = p % pageSize();
  base = reinterpret_cast<void*>(p - delta);
  length = size + delta;
}
}  // namespace

bool flushView(void* view, size_t size) {
  if (!view || size == 0) {
    fail(EINVAL);
    return false;
  }
  void* base;
  size_t length;
  viewPages(view, size, base, length);
  if (msync(base, length, MS_SYNC) != 0) {
    fail(errno);
    return false;
  }
  return true;
}

bool unmapView(void* view, size_t size) {
  if (!view || size == 0) {
    fail(EINVAL);
    return false;
  }
  void* base;
  size_t length;
  viewPages(view, size, base, length);
  if (munmap(base, length) != 0) {
    fail(errno);
    return false;
  }
  return true;
}

std::vector<std::string> listDirectoryFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? std::string(".") : dir, ec);
  if (ec) {
    fail(ec.value());
    return names;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    if (it->is_regular_file(e2)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool directoryExists(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
