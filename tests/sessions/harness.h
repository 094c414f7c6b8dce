// Runs a program (by default the engine) behind pipes in a scratch directory
// of its own, for protocol sessions in tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// How long a session waits for an answer, in ms: generous, never a measure of speed. The harness
// stretches waits of a second or more under the sanitizers (TOLVEX_WAIT_SCALE).
constexpr int Wait = 20000;

// Lines read by EngineProcess::readUntil: everything collected, and whether
// the last line is the one asked for (false after a time-out or the end).
struct Lines {
  std::vector<std::string> lines;
  bool found = false;
  const std::string& last() const;
  // All lines joined with '\n', for failure messages.
  std::string text() const;
  // Whether some line begins with prefix.
  bool hasPrefix(const std::string& prefix) const;
  // Whether some line is line, to the character.
  bool hasLine(const std::string& line) const;
};

class EngineProcess {
 public:
  // The engine built next to the tests (absolute path fixed at build time,
  // else "tolvex" in the working directory, which is build/bin for tests).
  static std::string defaultProgram();
  // Data files the engine needs to start.
  static std::vector<std::string> defaultFiles();

  // Makes a fresh temporary directory and copies the program and the named
  // files into it. Relative file names are taken from the program's
  // directory. ok() tells whether that worked; error() says why not.
  explicit EngineProcess(std::string program = defaultProgram(),
                         std::vector<std::string> files = defaultFiles());
  ~EngineProcess();  // kills the program if it still runs, removes the directory
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes or reads a file in the directory (options file before start, games file after).
  bool writeFile(const std::string& name, const std::string& content);
  std::optional<std::string> readFile(const std::string& name) const;

  // Starts the copied program with its absolute path as argv[0] and the
  // directory as working directory.
  bool start(const std::vector<std::string>& args = {});
  // Starts another executable (a link to the copy, an installed program)
  // behind the same pipes: argv[0] is argv0 (the path when empty), the
  // working directory workDir (the scratch directory when empty).
  bool startProgram(const std::string& path, const std::vector<std::string>& args = {},
                    const std::string& argv0 = "", const std::string& workDir = "");
  bool running() const { return pid_ > 0 && !exited_; }
  // The program closed its standard output (it may not be reaped yet).
  bool outputEnded() const { return outEnded_; }

  // Sends text and a '\n', flushed. False when the pipe is closed.
  bool writeLine(const std::string& line);
  bool write(const std::string& text);
  // Ends the program's input.
  void closeStdin();

  // The next line of standard output without its line end; nothing after
  // timeoutMs or at the end of output. A last line without '\n' is returned
  // once the output ends.
  std::optional<std::string> readLine(int timeoutMs);
  // Reads lines until one satisfies pred (or begins with prefix), the time
  // runs out, or the output ends.
  Lines readUntil(const std::function<bool(const std::string&)>& pred, int timeoutMs);
  Lines readUntil(const std::string& prefix, int timeoutMs);
  // Every line of standard output read so far.
  const std::vector<std::string>& transcript() const { return transcript_; }

  // Waits for the program to end: its exit status (0..255; 128 + signal when
  // killed by one), or nothing after timeoutMs.
  std::optional<int> waitExit(int timeoutMs);
  void kill();
  // Sends a signal to the running program (SIGTERM as a GUI does at its end).
  bool sendSignal(int sig);

  // What the program wrote on its error stream so far (complete after waitExit).
  std::string errorOutput();

 private:
  std::optional<std::string> readLineBy(std::chrono::steady_clock::time_point deadline);
  bool copyIn(const std::string& from, const std::string& name, bool executable);
  void closeFd(int& fd);

  std::string error_;
  std::string dir_;
  std::string program_;  // the copy inside dir_
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitStatus_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuffer_;
  bool outEnded_ = false;
  std::vector<std::string> transcript_;
  std::mutex errMutex_;
  std::string errText_;
  std::thread errReader_;
};

// "xboard" and "protover 2" up to "feature done=1"; the lines of the handshake.
Lines xboardHandshake(EngineProcess& e);
// A ping numbered n and its pong: every line the program wrote before the pong.
Lines pingPong(EngineProcess& e, int n);
