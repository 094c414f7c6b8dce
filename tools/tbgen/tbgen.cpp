// tbgen: makes endgame tablebase files for the engine by retrograde analysis.
//
// Usage: tbgen [--dir DIR] [--compress] [--threads N] TABLE...   (e.g. kqk kbnk kqkr kpkp)
//        tbgen --men 3|4|5 [--dir DIR] [--compress] [--threads N]
//
// Each table is solved and written into DIR (default: the current directory) as TABLE.nbw and
// TABLE.nbb, or TABLE.nbw.emd and TABLE.nbb.emd with --compress. The smaller tables that its
// captures and promotions lead to are read from DIR, or made and written there first.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tablebase/descriptors.h"
#include "tools/args/args.h"
#include "tools/tbgen/store.h"
#include "tools/tbgen/tbfiles.h"

namespace {

using namespace tbgen;

const char* const Usage =
    "usage: tbgen [--dir DIR] [--compress] [--threads N] TABLE...\n"
    "       tbgen --men 3|4|5 [--dir DIR] [--compress] [--threads N]\n";

const char* const Help =
    "\n"
    "Makes endgame tablebase files for the engine by retrograde analysis. A TABLE is named by its men,\n"
    "kings included, the first side's before the second's: kqk, kbnk, kqkr, kpkp, krpkr, ...; --men N\n"
    "makes every table of N men.\n"
    "\n"
    "  --dir DIR     where the files go and where smaller tables are read from, made when missing\n"
    "                (default: the current directory); the engine reads them from its TB directory\n"
    "  --compress    writes TABLE.nbw.emd and TABLE.nbb.emd instead of TABLE.nbw and TABLE.nbb\n"
    "  --threads N   solves on N threads, 1 to 256 (default: the cores, at most 8)\n"
    "\n"
    "The tables that a table's captures and promotions lead to are read from DIR, or made and\n"
    "written there first. Each file is written under a temporary name beside it and renamed into\n"
    "place once whole, so an interruption leaves older files as they were. A five-man table needs\n"
    "gigabytes of memory; tbgen says how much before it starts on one.\n"
    "\n"
    "The exit status is 0 when every table was written, 1 when one was not, 2 for bad arguments.\n"
    "\n"
    "Examples:\n"
    "  tbgen --dir TB kqkr kbnk\n"
    "  tbgen --men 4 --compress --threads 4 --dir TB\n";

int usage(const std::string& why) {
  std::fprintf(stderr, "tbgen: %s\n%s(see tbgen --help)\n", why.c_str(), Usage);
  return 2;
}

std::string quoted(const char* text) {
  std::string q(1, '\'');
  q += text;
  q += '\'';
  return q;
}

// A whole number from lo to hi, nothing else.
bool readNumber(const char* text, int lo, int hi, int& value) {
  long long v = 0;
  if (!toolArgs::readInteger(text, lo, hi, v)) return false;
  value = int(v);
  return true;
}

std::string withCommas(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string s;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three. For 1234567 that is at i = 1 (six left) and i = 4 (three left): 1,234,567.
    if (i && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

// Looks at the positions without en passant only, and gives 0 when the side has no win.
int longestWin(const Table& t, int side) {
  int longest = 0;
  for (Code c : t.codes[side])
    if (codeIsWin(c)) longest = std::max(longest, codeMoves(c));
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  bool compress = false;
  int men = 0;
  int threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  std::vector<std::string> targets;
  for (int i = 1; i < argc; ++i) {
    if (toolArgs::isHelp(argv[i])) {
      std::printf("%s%s", Usage, Help);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool valued = a == "--dir" || a == "--men" || a == "--threads";
    if (valued && i + 1 >= argc) return usage(a + " needs a value");
    if (a == "--dir") {
      dir = argv[++i];
      if (dir.empty()) return usage("--dir needs a directory");
    } else if (a == "--compress") {
      compress = true;
    } else if (a == "--men") {
      if (!readNumber(argv[++i], 3, 5, men)) return usage(a + " takes 3, 4 or 5, not " + quoted(argv[i]));
    } else if (a == "--threads") {
      if (!readNumber(argv[++i], 1, 256, threads))
        return usage(a + " takes 1 to 256, not " + quoted(argv[i]));
    } else if (!a.empty() && a[0] != '-') {
      targets.push_back(a);
    } else {
      return usage("unknown option " + a);
    }
  }
  if (men) {
    if (!targets.empty()) return usage("give --men or tables, not both");
    for (int id = 1; id <= TbTableCount; ++id)
      if (tbMenOfTable(id) == men) targets.push_back(tbDescriptors[id].name);
  }
  if (targets.empty()) return usage("give the tables to make, or --men");

  for (const std::string& name : targets) {
    Material m;
    std::string why;
    const TbDescriptor* d = descriptorOf(name);
    if (!d) {
      std::fprintf(stderr, "tbgen: no table is called %s\n", name.c_str());
      return 1;
    }
    if (!parseMaterial(name, m, &why)) {
      std::fprintf(stderr, "tbgen: %s: %s\n", name.c_str(), why.c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "tbgen: %s is no directory\n", dir.c_str());
    return 1;
  }

  SolveOptions options;
  options.threads = threads;
  std::string current;
  auto lastProgress = std::chrono::steady_clock::now();
  options.progress = [&](int ply, uint64_t decided) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastProgress < std::chrono::seconds(2)) return;
    lastProgress = now;
    std::fprintf(stderr, "tbgen: %s: ply %d, %s positions decided\n", current.c_str(), ply, withCommas(decided).c_str());
  };
  auto load = [&](const Material& m, Table& t, std::string* error) { return readTable(m, dir, threads, t, error); };
  auto save = [&](const Table& t, std::string* error) {
    WriteReport report;
    if (t.material.size() >= 5)
      std::fprintf(stderr, "tbgen: %s: writing%s\n", t.material.name.c_str(), compress ? " and compressing" : "");
    if (!writeTable(t, dir, compress, threads, &report, error)) return false;
    std::string files;
    for (const std::string& f : report.files) {
      files += ' ';
      files += std::filesystem::path(f).filename().string();
    }
    std::printf("%s: longest wins %d and %d moves (first, second side to move); wrote%s (%s entries)\n",
                t.material.name.c_str(), longestWin(t, 0), longestWin(t, 1), files.c_str(),
                withCommas(report.bytes).c_str());
    const EntryCounts& e = report.entries;
    if (e.unstorable)
      std::fprintf(stderr, "tbgen: %s: %s entries lost or won in more moves than a byte holds, written as no value\n",
                   t.material.name.c_str(), withCommas(e.unstorable).c_str());
    if (e.fixed)
      std::fprintf(stderr, "tbgen: %s: %s entries lost in more moves than a byte holds are fixed entries of the "
                   "engine's reader, which gives them exactly\n", t.material.name.c_str(), withCommas(e.fixed).c_str());
    if (e.fixedWrong)
      std::fprintf(stderr, "tbgen: %s: warning: %s fixed entries of the engine's reader hold another value here; "
                   "the engine reads them wrong\n", t.material.name.c_str(), withCommas(e.fixedWrong).c_str());
    std::fflush(stdout);
    return true;
  };
  TableFiles files;
  files.load = load;
  files.save = save;
  files.loadSlices = [&](const Material& m, const std::vector<SliceKey>& keys, Table& t, std::string* error) {
    return readSlices(m, dir, threads, keys, t, error);
  };
  files.exists = [&](const std::string& name) { return tableFilesExist(name, dir); };
  TableStore store(options, files);
  store.onSolve = [&](const std::string& name) {
    current = name;
    Material m;
    parseMaterial(name, m);
    uint64_t bytes = (uint64_t(2) << (6 * m.size())) * 9 / 8;  // a byte per position and side, marks
    for (const std::string& sub : successorTables(m))  // and the slices that promotions read
      if (Material s; parseMaterial(sub, s) && s.size() == m.size() && s.size() >= store.sliceMen)
        bytes += slicesNeeded(m, sub).size() * sliceLength(s.size());
    if (m.size() >= 5)
      std::fprintf(stderr, "tbgen: %s: solving, about %s MB of memory\n", name.c_str(), withCommas(bytes >> 20).c_str());
    lastProgress = std::chrono::steady_clock::now();
  };
  std::set<std::string> made;
  store.onSolved = [&](const Table& t, double seconds) {
    made.insert(t.material.name);
    if (seconds >= 2) std::fprintf(stderr, "tbgen: %s: solved in %.1f s\n", t.material.name.c_str(), seconds);
  };

  for (size_t i = 0; i < targets.size(); ++i) {
    std::string error;
    if (!made.count(targets[i]) && !store.make(targets[i], &error)) {
      std::fprintf(stderr, "tbgen: %s\n", error.c_str());
      return 1;
    }
    // Keep in memory only the four-man tables that the tables still to come lead to (and the small
    // three-man ones); the slices of five-man tables that promotions need are read again from DIR.
    std::set<std::string> needed;
    for (size_t j = i + 1; j < targets.size(); ++j) {
      Material m;
      parseMaterial(targets[j], m);
      for (const std::string& s : successorTables(m)) needed.insert(s);
    }
    for (int id = 6; id <= TbTableCount; ++id)
      if (tbMenOfTable(id) >= store.sliceMen || !needed.count(tbDescriptors[id].name)) store.drop(tbDescriptors[id].name);
  }
  return 0;
}
