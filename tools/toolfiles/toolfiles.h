// Files of the data-file makers. Outputs: what a tool writes appears under its final name whole or
// not at all. A regular file (or none yet) is written under a temporary name beside it, through
// symbolic links, and renamed into place when complete; a device or pipe is written directly and
// never removed; a directory, or a file that is also one of the tool's inputs, is refused. A
// temporary file is removed when the tool is ended by SIGINT, SIGTERM or SIGHUP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons what was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Gets ready to write path; inputs are the files the tool reads, which the output may not be.
  // False with the reason ("cannot write OUT: ...") when it cannot be written.
  bool open(const std::string& path, const std::vector<std::string>& inputs, std::string& error);
  // Appends size bytes; or writes them at an offset from the start.
  bool write(const void* data, size_t size, std::string& error);
  bool writeAt(uint64_t offset, const void* data, size_t size, std::string& error);
  // Makes the written bytes the file under its final name. False with the reason, and then nothing
  // was changed under that name.
  bool commit(std::string& error);
  // Drops what was written: the temporary file is removed, the final name left as it was.
  void abandon();

  // The file that is written in the end: the path with its links followed.
  const std::string& target() const { return target_; }
  // Whether the output is written directly (a device or a pipe) rather than renamed into place.
  bool direct() const { return direct_; }

 private:
  bool fail(std::string& error, const std::string& why);
  void pauseForTests();

  std::string path_;
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  int slot_ = -1;
  bool direct_ = false;
  bool firstWriteDone_ = false;
  uint64_t end_ = 0;
};

// Reads a whole input file; false with the reason ("cannot read IN: Is a directory").
bool readInputFile(const std::string& path, std::string& bytes, std::string& error);

// Writes a whole file through an OutputFile.
bool writeOutputFile(const std::string& path, const void* data, size_t size, const std::vector<std::string>& inputs,
                     std::string& error);

// A scratch file of the tool's own (not an output) that a signal removes too; the slot is given
// back with forgetScratchFile, -1 when no slot is free.
int watchScratchFile(const std::string& path);
void forgetScratchFile(int slot);

// The environment variable of the signal tests: when set, a tool stops for good after its first
// write into a temporary file, so a test can end it there.
constexpr const char* OutputPauseVariable = "TOLVEX_TEST_PAUSE_OUTPUT";
