// Message box and the program's directory.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

// Prints notices to the error stream and works out path strings. programDirectory() turns to
// executablePath() only when argv0 holds no separator, and an empty string from there passes
// through as its own result.
void messageBox(const std::string& caption, const std::string& text) {
  std::string line = caption.empty() ? text : caption + ": " + text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  // Pending standard output goes out first, so the two streams keep their order on a shared
  // terminal.
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::string programDirectory(const std::string& argv0) {
  std::string::size_type slash = argv0.rfind(PathSeparator);
  // The slash stays in the result: "bin/engine" gives "bin/".
  if (slash != std::string::npos) return argv0.substr(0, slash + 1);
  // Found through PATH (or started with a bare name): ask the system where it is.
  const std::string path = executablePath();
  slash = path.rfind(PathSeparator);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string executablePath() {
  // Given a null buffer, realpath() allocates the result, so it must be freed after the copy.
  char* real = realpath("/proc/self/exe", nullptr);
  if (!real) return std::string();
  std::string path(real);
  std::free(real);
  return path;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || (!name.empty() && name[0] == PathSeparator)) return name;
  if (dir.back() == PathSeparator) return dir + name;
  return dir + PathSeparator + name;
}
