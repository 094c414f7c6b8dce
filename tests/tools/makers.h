// The three data-file makers as the tests run them: each with an input it reads in a scratch
// directory and the output it writes, and a run of a tool to its end.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/sessions/harness.h"

namespace makers {

struct ToolRun {
  int status = -1;  // 128 + signal when ended by one; -1: it did not end
  std::string out, err;
};

// Runs the started tool to its end, its input closed.
inline ToolRun finish(EngineProcess& p) {
  ToolRun r;
  p.closeStdin();
  r.out = p.readUntil([](const std::string&) { return false; }, Wait).text();
  r.status = p.waitExit(Wait).value_or(-1);
  r.err = p.errorOutput();
  return r;
}

inline ToolRun run(EngineProcess& p, const std::vector<std::string>& args) {
  if (!p.ok() || !p.start(args)) {
    ADD_FAILURE() << "cannot start: " << p.error();
    return ToolRun();
  }
  return finish(p);
}

// A plain table file's bytes that the compressor cannot shrink much: several blocks, far more than
// the limits the tests set on file sizes.
inline std::string plainTableBytes() {
  std::string bytes(50000, '\0');
  std::mt19937 rng(7);
  for (char& c : bytes) c = char(rng() % 16 == 0 ? rng() : 3);
  return bytes;
}

struct Maker {
  const char* name;
  std::string program;
  std::string output;                     // the file it writes (in the scratch directory)
  std::string input;                      // a file it reads, written by prepare; empty: none
  std::function<bool(EngineProcess&)> prepare;
  std::function<std::vector<std::string>(const std::string& out)> args;  // with OUT where it goes
  bool outputNamed;                       // whether OUT is an argument (not a name of its own)
  std::string success;                    // what its standard output says when it wrote
};

inline std::vector<Maker> all() {
  return {
      {"bookmake", BOOKMAKE_PATH, "book.bin", "games.pgn",
       [](EngineProcess& p) {
         return p.writeFile("games.pgn", "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n1. d4 d5 0-1\n");
       },
       [](const std::string& out) { return std::vector<std::string>{"--pgn", "games.pgn", out}; }, true, "wrote "},
      {"tbcompress", TBCOMPRESS_PATH, "kqk.nbw.emd", "kqk.nbw",
       [](EngineProcess& p) { return p.writeFile("kqk.nbw", plainTableBytes()); },
       [](const std::string& out) { return std::vector<std::string>{"kqk.nbw", out}; }, true, " -> "},
      {"tbgen", TBGEN_PATH, "kqk.nbw", "", [](EngineProcess&) { return true; },
       [](const std::string&) { return std::vector<std::string>{"--dir", ".", "--threads", "1", "kqk"}; }, false,
       "wrote "},
  };
}

// The names in a directory.
inline std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

// Names left that hold ".tmp": a temporary file not cleaned up.
inline std::vector<std::string> temporaryNames(const std::string& dir) {
  std::vector<std::string> left;
  for (const std::string& n : namesIn(dir))
    if (n.find(".tmp") != std::string::npos) left.push_back(n);
  return left;
}

inline std::optional<std::string> contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool isLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace makers
