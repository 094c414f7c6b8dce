// The solved tables of one run, with their subtables made or read first.
#include "tools/tbgen/store.h"

#include <chrono>

namespace tbgen {

const Table* TableStore::get(const std::string& name, std::string* error) {
  auto it = tables_.find(name);
  if (it != tables_.end()) return it->second.get();
  Material m;
  if (!parseMaterial(name, m, error)) return nullptr;
  if (load_) {
    auto t = std::make_unique<Table>();
    std::string why;
    if (load_(m, *t, &why)) return tables_.emplace(name, std::move(t)).first->second.get();
    if (!why.empty()) {
      if (error) *error = why;
      return nullptr;
    }
  }
  return make(name, error);
}

const Table* TableStore::make(const std::string& name, std::string* error) {
  Material m;
  if (!parseMaterial(name, m, error)) return nullptr;
  for (const std::string& sub : successorTables(m))
    if (!get(sub, error)) return nullptr;
  auto t = std::make_unique<Table>();
  if (onSolve) onSolve(name);
  const auto start = std::chrono::steady_clock::now();
  std::string why;
  auto subtable = [this](const std::string& n) -> const Table* {
    auto found = tables_.find(n);
    return found == tables_.end() ? nullptr : found->second.get();
  };
  if (!solve(m, subtable, options_, *t, &why)) {
    if (error) *error = name + ": " + why;
    return nullptr;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (onSolved) onSolved(*t, seconds);
  if (save_ && !save_(*t, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  tables_[name] = std::move(t);
  return tables_[name].get();
}

}  // namespace tbgen
