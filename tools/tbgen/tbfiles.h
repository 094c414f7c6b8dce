// Solved tables as the engine's tablebase files: entries in the order of the production index
// functions, one signed byte each (two, low byte first, for wide tables), plain or compressed, and
// the same files read back into the solver's numbering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tbgen/solver.h"

struct TbDescriptor;

namespace tbgen {

// The descriptor of a table name, or null.
const TbDescriptor* descriptorOf(const std::string& name);

// Values of entries, for the side to move: a win in n moves is 32767 - n, a loss in n moves
// n - 32766 (n = 0: checkmated), a draw 0. 32767 is also "no value".
constexpr int32_t NoValue = 32767;
int32_t valueOfCode(Code c);
// False for a value that is no distance the solver counts (no value included).
bool codeOfValue(int32_t v, Code& c);

// A byte entry as the engine reads it: 127 - n for a win in n moves, n - 126 for a loss in n moves,
// -128 a win in 127 moves and -127 a loss in 126; 127 reads as no value.
int32_t valueOfByte(int8_t b);
// False when no byte holds the value.
bool byteOfValue(int32_t v, int8_t& b);

// What an entry that no legal position reads holds: the number 127, in a byte (read as no value)
// as in a wide entry (read as the mark of an illegal position).
constexpr int IllegalEntry = 127;

// The value that the engine's entry reader gives an entry of its own, whatever the file holds, or
// NoValue for an entry read from the file. Side 1 of kppkp has seven such entries: losses in 127
// moves, which no byte holds.
int32_t fixedEntryValue(const TbDescriptor& d, int side, uint64_t index);

// What became of the entries whose value the file cannot give.
struct EntryCounts {
  uint64_t unstorable = 0;  // distances no byte holds, written as IllegalEntry: the engine reads no value
  uint64_t fixed = 0;       // such distances at the reader's fixed entries, which give them exactly
  uint64_t fixedWrong = 0;  // fixed entries whose value is another than the reader gives
  void add(const EntryCounts& o) {
    unstorable += o.unstorable;
    fixed += o.fixed;
    fixedWrong += o.fixedWrong;
  }
};

// The entries of one side of a table in file order, length x width bytes. Checks that every legal
// position gets an index below the length and that positions sharing an entry share the value.
// A distance that a byte cannot hold is written as IllegalEntry.
bool tableBytes(const Table& t, const TbDescriptor& d, int side, int threads, std::vector<uint8_t>& bytes,
                EntryCounts* counts, std::string* error);

// File names of one side in a directory: every extent, plain ("kqk.nbw", "kbnknp.0.nbw") or
// compressed ("kqk.nbw.emd").
std::vector<std::string> tableFiles(const TbDescriptor& d, int side, const std::string& dir, bool compressed);

// Whether every file of a table is in dir, plain or compressed.
bool tableFilesExist(const std::string& name, const std::string& dir);

struct WriteReport {
  std::vector<std::string> files;
  uint64_t bytes = 0;  // plain bytes of all sides
  EntryCounts entries;
};

// Writes the files of a solved table into dir (side 0, and side 1 unless symmetric), each under a
// temporary name beside it (through links) and renamed when complete; a file that is one of the
// table's other files or of the tables it is made from is refused.
bool writeTable(const Table& t, const std::string& dir, bool compress, int threads, WriteReport* report,
                std::string* error);

// Reads a table from dir: plain files first, then compressed ones. False with an empty error when
// some file of it is missing; false with the reason when a file is there but cannot be used.
bool readTable(const Material& m, const std::string& dir, int threads, Table& t, std::string* error);
// The same for the slices `keys` of a table alone, reading only the files of their sides.
bool readSlices(const Material& m, const std::string& dir, int threads, const std::vector<SliceKey>& keys, Table& t,
                std::string* error);

}  // namespace tbgen
