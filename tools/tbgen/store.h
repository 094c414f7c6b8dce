// The solved tables of one run: each is kept in memory, read from files, or solved once, with the
// smaller tables that its captures and promotions lead to made first.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tools/tbgen/solver.h"

namespace tbgen {

class TableStore {
 public:
  // load: fills a table from existing files (false when there are none); save: writes a table that
  // was solved here. Either may be empty.
  using Load = std::function<bool(const Material&, Table&, std::string* error)>;
  using Save = std::function<bool(const Table&, std::string* error)>;

  explicit TableStore(SolveOptions options, Load load = {}, Save save = {})
      : options_(std::move(options)), load_(std::move(load)), save_(std::move(save)) {}

  // The table of a name: kept, else loaded, else solved and saved. Null with `error` set on failure.
  const Table* get(const std::string& name, std::string* error);
  // Solves (and saves) a table even when files of it exist; its subtables come from get().
  const Table* make(const std::string& name, std::string* error);
  // Frees the memory of a table; a later get() loads or solves it again.
  void drop(const std::string& name) { tables_.erase(name); }
  const SolveOptions& options() const { return options_; }

  // Called before a table is solved and after, with the seconds taken.
  std::function<void(const std::string& name)> onSolve;
  std::function<void(const Table& table, double seconds)> onSolved;

 private:
  SolveOptions options_;
  Load load_;
  Save save_;
  std::map<std::string, std::unique_ptr<Table>> tables_;
};

}  // namespace tbgen
