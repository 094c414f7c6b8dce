// Operating-system layer: threads, locks, events, clock, standard input,
// file mapping, directories, message boxes and the program's directory.
// Everything above this layer reaches the system only through here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------- threads

// A thread that runs one function; join() waits for it to end.
// Destroying a thread that was started and not joined joins it.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts fn on a new thread. False when the system refused the thread
  // or this object already runs one.
  bool start(std::function<void()> fn);
  // Waits until the thread has ended. False when there is nothing to join.
  bool join();
  bool running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

// ---------------------------------------------------------------- locks

// A plain lock. Taking it twice on one thread deadlocks: use RecursiveLock
// where the same thread can come back to it.
class Lock {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool tryLock() { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

// A lock the owning thread may take again; it is free once every lock()
// has had its unlock().
class RecursiveLock {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool tryLock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a Lock or RecursiveLock for its scope.
template <class L>
class LockGuard {
 public:
  explicit LockGuard(L& l) : lock_(l) { lock_.lock(); }
  ~LockGuard() { lock_.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  L& lock_;
};

// ---------------------------------------------------------------- events

// Auto-reset event. signal() with nobody waiting leaves it signalled until
// the next wait, which returns at once; a wait that returns true consumes
// the signal. Several signals before a wait count as one.
// The bool results stand for the system's success flag; they are always
// true here, and callers may keep their failure branches.
class Event {
 public:
  explicit Event(bool initiallySignalled = false) : signalled_(initiallySignalled) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool signal();
  bool reset();
  // Waits without limit.
  bool wait();
  // Waits without limit, but first watches the signal for up to spinUs microseconds: a thread that
  // is woken within that time starts at once instead of going through the scheduler.
  bool waitSpinning(uint64_t spinUs);
  // Waits at most ms milliseconds: true when signalled (signal consumed),
  // false on time-out. waitFor(0) only tests and consumes.
  bool waitFor(uint64_t ms);
  // Whether a signal is pending (for tests and assertions; does not consume).
  bool isSignalled();

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool signalled_;
  std::atomic<bool> pending_{false};  // mirrors signalled_ for the spinning watch
};

// ---------------------------------------------------------------- clock

// Milliseconds on a monotonic clock, counted from the first use of the
// platform layer in this process (so the value stays small), never wraps.
uint64_t tickCount();

// Puts the calling thread to sleep for ms milliseconds.
void sleepMs(uint64_t ms);

// ---------------------------------------------------------------- standard input

// The one reader of standard input (file descriptor 0). The main loop and
// the search's input polling both read through it; nothing else may read
// fd 0 (std::cin, getchar, ... would steal bytes from its buffer).
//
// Thread safety: each call takes an internal lock, so calls never overlap.
// readByte() may block while holding it, so the polling thread calls
// readByte() only after byteWaiting() said true; callers still hold their
// own input lock as the engine's design has it.
class InputReader {
 public:
  static constexpr int End = -1;  // result of readByte() at end of input

  // The process-wide reader of fd 0.
  static InputReader& standardInput();

  // A reader of another descriptor (tests). The descriptor is not closed.
  explicit InputReader(int fd);
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // The next byte (0..255), waiting for it when none has arrived, or End
  // once the input has ended (and on every call after that). A '\r' that is
  // directly followed by '\n' is dropped; a lone '\r' is passed on.
  int readByte();

  // Zero-timeout test: true when readByte() would return at once, with a
  // byte or with End. Works on pipes, files and terminals (poll on the fd;
  // on a terminal in line mode bytes arrive a whole line at a time).
  // A '\r' that is the last byte received so far does not count until the
  // next byte (or the end) shows whether it belongs to a "\r\n".
  bool byteWaiting();

  // Number of bytes received but not yet read, after taking in without
  // waiting whatever has arrived (the '\r' of a "\r\n" counts). For
  // progress messages; loop on byteWaiting() to read.
  size_t bytesWaiting();

  // True once the end of input has been seen and every byte was read.
  bool atEnd();

  // Whether fd is a terminal.
  bool isTerminal() const;

 private:
  bool fill(bool wait);  // caller holds mutex_
  bool readyLocked();

  std::mutex mutex_;
  int fd_;
  bool ended_ = false;
  size_t pos_ = 0;
  size_t len_ = 0;
  unsigned char buffer_[4096];
};

// A SIGTERM no longer ends the process where it stands: it is noted, and
// every InputReader then stops waiting, hands out the bytes that had arrived
// and reports the end, so the program handles the lines it was sent
// ("result", "quit") and ends its own way, with its game saved. Installed
// once at start-up.
void catchTerminationSignal();
bool terminationRequested();

// ---------------------------------------------------------------- files and mapping

using FileHandle = int;
constexpr FileHandle InvalidFile = -1;

// Opens an existing file; InvalidFile on failure (lastSystemErrorText()).
FileHandle openFileReadWrite(const std::string& path);
FileHandle openFileReadOnly(const std::string& path);
// Creates the file anew holding size zero bytes, open for reading and writing; InvalidFile on
// failure. An existing file is replaced, not emptied, so views of it that other processes hold
// stay valid; it is emptied in place only where no new file can be made beside it.
FileHandle createZeroFile(const std::string& path, uint64_t size);
void closeFile(FileHandle file);

// Reads up to size bytes from the 64-bit offset without moving the file position, so threads may
// share the handle. Returns the bytes read, fewer only at the end of the file, or -1 on failure
// (EINVAL for an offset the file cannot have).
int64_t readFileAt(FileHandle file, void* buffer, size_t size, uint64_t offset);
// Writes all size bytes at the offset; false on failure.
bool writeFileAt(FileHandle file, const void* buffer, size_t size, uint64_t offset);

// A file that several processes write at once (the game log of two engines in one directory):
// every write lands at the end, as it is. Opened for writing, made when missing; while open it is
// marked as in use. fresh empties it first, but only when no other process has it open this way,
// so another engine's lines are never cut. InvalidFile on failure (lastSystemErrorText()).
FileHandle openSharedAppendFile(const std::string& path, bool fresh);
// Appends all size bytes at the end of a file opened as above in as few writes as the system
// allows (one for a few kilobytes); false on failure, with the error set.
bool appendToFile(FileHandle file, const void* buffer, size_t size);

// Whether an open that failed with this code may succeed later: too many files open in the process
// or the system, or no kernel memory, as opposed to a missing file or a refused permission.
bool isTransientOpenError(int code);
// Raises the process's soft limit of open files to its hard limit; false when the system refused.
bool raiseOpenFileLimit();

// Whether a failed open or create was refused for lack of the right to write (a read-only file,
// directory or file system), as opposed to a missing file.
bool isPermissionError(int code);

// Removes the temporaries that createZeroFile() left beside path when its process ended before the
// rename (killed during an engine's start); those of processes still running are left alone.
// Returns how many were removed.
int removeStaleZeroFileTemporaries(const std::string& path);

// What tells one file from another and a file from itself after a change: the device and inode,
// the size and the time of the last change of its data.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedNs = 0;
  bool sameFile(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};
// Of an open file, and of whatever the path names now (links followed); false on failure.
bool fileIdentity(FileHandle file, FileIdentity& id);
bool fileIdentity(const std::string& path, FileIdentity& id);

// Size in bytes, or -1 on failure.
int64_t fileSize(FileHandle file);
int64_t fileSize(const std::string& path);
bool fileExists(const std::string& path);  // a regular file (or a link to one)

// A mapping object over a whole open file, sized when it is created.
// Views are taken from it; it does not own the file.
struct FileMapping {
  FileHandle file = InvalidFile;
  uint64_t size = 0;
  bool writable = false;
  bool valid() const { return file != InvalidFile; }
};

// Fails (invalid result) when the file is empty or its size cannot be read.
FileMapping createMapping(FileHandle file, bool writable = true);
void closeMapping(FileMapping& mapping);

// Maps size bytes from offset (any offset; no alignment needed). Writable
// mappings are shared: stores reach the file. Returns nullptr, with the error
// text set, when size is 0 or the view would reach past the end of the
// file as it was when the mapping was made (touching such pages would kill
// the process).
void* mapView(const FileMapping& mapping, uint64_t offset, size_t size);
// Writes the view's changed pages to the file and waits for it. The
// view/size pair must be exactly what mapView() took and gave.
bool flushView(void* view, size_t size);
bool unmapView(void* view, size_t size);

// ---------------------------------------------------------------- errors

// The error code of the last platform call that failed on this thread
// (an errno value), and the system's text for it ("No such file or directory").
int lastSystemError();
std::string lastSystemErrorText();
std::string systemErrorText(int code);

// ---------------------------------------------------------------- directories

// Names (not paths) of the regular files in dir, sorted; empty when the
// directory cannot be read. Links to regular files count as files.
std::vector<std::string> listDirectoryFiles(const std::string& dir);
bool directoryExists(const std::string& path);

// ---------------------------------------------------------------- messages

// What a message box shows, as one line on the error stream:
// "caption: text", or only the text when the caption is empty. Line breaks
// inside become blanks.
void messageBox(const std::string& caption, const std::string& text);

// ---------------------------------------------------------------- program directory

constexpr char PathSeparator = '/';

// The directory files are found in: the program file's directory with a
// trailing '/'. argv0 is the program name as given; when it holds a '/' its
// part up to the last '/' is used, otherwise the directory of the real path
// of the running executable (/proc/self/exe); "" when even that fails
// (names then refer to the current directory).
std::string programDirectory(const std::string& argv0);

// The running executable's own path with every link resolved
// (/proc/self/exe), whatever argv[0] says; "" when the system cannot tell.
std::string executablePath();

// dir joined with name: name alone when dir is empty or name is absolute,
// no doubled '/'.
std::string joinPath(const std::string& dir, const std::string& name);
