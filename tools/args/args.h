// Command-line reading shared by the test and benchmark tools: an option's value as a whole number in
// its range or as text, "--help", and the refusal of a bad argument (a message, the usage, status 2).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace toolArgs {

inline bool isHelp(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// The whole of text as a number in [lo, hi]: no empty text, no trailing characters, no overflow.
inline bool readInteger(const char* text, long long lo, long long hi, long long& value) {
  if (*text == '\0' || *text == ' ' || *text == '\t' || *text == '+') return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  value = v;
  return true;
}

// The whole of text as an unsigned 64-bit number (digits only: strtoull would take "-1").
inline bool readUnsigned(const char* text, uint64_t& value) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = v;
  return true;
}

// The whole of text as a finite number in [lo, hi].
inline bool readDecimal(const char* text, double lo, double hi, double& value) {
  if (*text == '\0' || *text == ' ' || *text == '\t') return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (errno != 0 || *end != '\0' || !(v >= lo && v <= hi)) return false;
  value = v;
  return true;
}

// The value after the option at argv[i], which moves past it; false with why filled in when it is missing.
inline bool textAfter(int argc, char** argv, int& i, std::string& value, std::string& why) {
  if (i + 1 >= argc) {
    why = std::string(argv[i]) + " needs a value";
    return false;
  }
  value = argv[++i];
  return true;
}

// The value after the option at argv[i] as a whole number in [lo, hi].
template <class T>
bool integerAfter(int argc, char** argv, int& i, long long lo, long long hi, T& out, std::string& why) {
  const std::string option = argv[i];
  std::string text;
  if (!textAfter(argc, argv, i, text, why)) return false;
  long long v = 0;
  if (!readInteger(text.c_str(), lo, hi, v)) {
    why = "bad value '" + text + "' for " + option + ": a whole number from " + std::to_string(lo) + " to " +
          std::to_string(hi);
    return false;
  }
  out = T(v);
  return true;
}

inline bool unsignedAfter(int argc, char** argv, int& i, uint64_t& out, std::string& why) {
  const std::string option = argv[i];
  std::string text;
  if (!textAfter(argc, argv, i, text, why)) return false;
  if (!readUnsigned(text.c_str(), out)) {
    why = "bad value '" + text + "' for " + option + ": a whole number from 0 to 18446744073709551615";
    return false;
  }
  return true;
}

inline bool decimalAfter(int argc, char** argv, int& i, double lo, double hi, double& out, std::string& why) {
  const std::string option = argv[i];
  std::string text;
  if (!textAfter(argc, argv, i, text, why)) return false;
  if (!readDecimal(text.c_str(), lo, hi, out)) {
    char range[80];
    std::snprintf(range, sizeof range, ": a number from %g to %g", lo, hi);
    why = "bad value '" + text + "' for " + option + range;
    return false;
  }
  return true;
}

// Whether path names a program that can be run; why says what is wrong with it otherwise.
inline bool runnable(const std::string& path, std::string& why) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    why = "cannot run " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK | R_OK) != 0) {
    why = "cannot run " + path + ": not a readable program file";
    return false;
  }
  return true;
}

// What is said of an argument no option takes.
inline std::string unknown(const char* arg) {
  return std::string(arg[0] == '-' ? "unknown option '" : "unexpected argument '") + arg + "'";
}

// Refuses the command line: "TOOL: WHY", the usage and a pointer to --help on the error stream.
// The result is the exit status for main to return.
inline int refuse(const char* tool, const std::string& why, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s(%s --help says more)\n", tool, why.c_str(), usage, tool);
  return 2;
}

// Prints the help on standard output; the result is the exit status for main to return.
inline int help(const char* text) {
  std::fputs(text, stdout);
  return 0;
}

}  // namespace toolArgs
