// The solved tables of one run: each is kept in memory, read from files, or solved once, with the
// smaller tables that its captures and promotions lead to made first.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/tbgen/solver.h"

namespace tbgen {

// How a store reaches the files of its tables; any part may be empty.
struct TableFiles {
  // Fills a table from existing files: false with an empty error when there are none.
  std::function<bool(const Material&, Table&, std::string* error)> load;
  // The same for some slices of a table only.
  std::function<bool(const Material&, const std::vector<SliceKey>&, Table&, std::string* error)> loadSlices;
  // Writes a table that was solved here.
  std::function<bool(const Table&, std::string* error)> save;
  // Whether files of the table are there to be read.
  std::function<bool(const std::string& name)> exists;
};

class TableStore {
 public:
  explicit TableStore(SolveOptions options, TableFiles files = {})
      : options_(std::move(options)), files_(std::move(files)) {}

  // The whole table of a name: kept, else loaded, else solved and saved. Null with `error` set on failure.
  const Table* get(const std::string& name, std::string* error);
  // A table with at least the slices `keys`: kept (whole or with them), else those slices loaded,
  // else solved, saved and cut down to them.
  const Table* getSlices(const std::string& name, const std::vector<SliceKey>& keys, std::string* error);
  // Solves (and saves) a table even when files of it exist; its subtables come from get(), or from
  // getSlices() for those that its promotions lead to with sliceMen men or more.
  const Table* make(const std::string& name, std::string* error);
  // Frees the memory of a table; a later get() loads or solves it again.
  void drop(const std::string& name) { tables_.erase(name); }
  const SolveOptions& options() const { return options_; }

  // Tables of at least this many men are kept only in the slices that the promotions of a larger
  // table read. When the store can write them and read them back, they are kept only while a
  // table that reads them is solved: those missing are made first, one after the other, and the
  // slices are read just before the solve.
  int sliceMen = 5;

  // Called before a table is solved and after, with the seconds taken.
  std::function<void(const std::string& name)> onSolve;
  std::function<void(const Table& table, double seconds)> onSolved;

 private:
  // Moves a table into the store; an entry of that name is filled in place, so pointers to it stay.
  Table* keep(const std::string& name, std::unique_ptr<Table> t);
  Table* makeTable(const std::string& name, std::string* error);
  bool rereads() const { return files_.loadSlices && files_.save && files_.exists; }

  SolveOptions options_;
  TableFiles files_;
  std::map<std::string, std::unique_ptr<Table>> tables_;
  std::map<std::string, int> inUse_;  // slice tables that solves under way read
};

}  // namespace tbgen
