// The solved tables of one run, with their subtables made or read first.
#include "tools/tbgen/store.h"

#include <algorithm>
#include <chrono>

namespace tbgen {

Table* TableStore::keep(const std::string& name, std::unique_ptr<Table> t) {
  auto it = tables_.find(name);
  if (it == tables_.end()) return tables_.emplace(name, std::move(t)).first->second.get();
  *it->second = std::move(*t);
  return it->second.get();
}

const Table* TableStore::get(const std::string& name, std::string* error) {
  auto it = tables_.find(name);
  if (it != tables_.end() && it->second->full()) return it->second.get();
  Material m;
  if (!parseMaterial(name, m, error)) return nullptr;
  if (files_.load) {
    auto t = std::make_unique<Table>();
    std::string why;
    if (files_.load(m, *t, &why)) return keep(name, std::move(t));
    if (!why.empty()) {
      if (error) *error = why;
      return nullptr;
    }
  }
  return makeTable(name, error);
}

const Table* TableStore::getSlices(const std::string& name, const std::vector<SliceKey>& keys, std::string* error) {
  std::vector<SliceKey> all = keys, missing;
  auto it = tables_.find(name);
  if (it != tables_.end()) {
    if (it->second->full()) return it->second.get();
    for (const Slice& s : it->second->slices)
      if (std::find(all.begin(), all.end(), s.key) == all.end()) all.push_back(s.key);
  }
  for (const SliceKey& k : keys)
    if (it == tables_.end() || !it->second->findSlice(k)) missing.push_back(k);
  if (missing.empty()) return it->second.get();
  Material m;
  if (!parseMaterial(name, m, error)) return nullptr;
  if (files_.loadSlices) {
    Table loaded;
    std::string why;
    if (files_.loadSlices(m, missing, loaded, &why)) {
      if (it == tables_.end()) return keep(name, std::make_unique<Table>(std::move(loaded)));
      for (Slice& s : loaded.slices) it->second->slices.push_back(std::move(s));
      return it->second.get();
    }
    if (!why.empty()) {
      if (error) *error = why;
      return nullptr;
    }
  }
  // Made whole here for these slices, so nothing else holds it whole; the slices kept are cut again.
  if (it != tables_.end()) it->second->slices.clear();
  Table* made = makeTable(name, error);
  if (!made) return nullptr;
  cutToSlices(*made, all, options_.threads);
  return made;
}

const Table* TableStore::make(const std::string& name, std::string* error) { return makeTable(name, error); }

Table* TableStore::makeTable(const std::string& name, std::string* error) {
  Material m;
  if (!parseMaterial(name, m, error)) return nullptr;
  std::vector<std::string> sliced, whole;
  for (const std::string& sub : successorTables(m)) {
    Material s;
    if (!parseMaterial(sub, s, error)) return nullptr;
    (s.size() == m.size() && s.size() >= sliceMen ? sliced : whole).push_back(sub);
  }
  // Tables read as slices that are not there yet are made first and not kept, so that no more than
  // one solve and the slices of this table are held at a time.
  if (rereads())
    for (const std::string& sub : sliced)
      if (!tables_.count(sub) && !files_.exists(sub)) {
        if (!makeTable(sub, error)) return nullptr;
        if (!inUse_.count(sub)) drop(sub);
      }
  for (const std::string& sub : whole)
    if (!get(sub, error)) return nullptr;
  // The slices read are held until the solve is over (a nested make does not drop them).
  struct Held {
    TableStore& store;
    std::vector<std::string> names;
    void release() {
      for (const std::string& n : names)
        if (--store.inUse_[n] == 0) {
          store.inUse_.erase(n);
          // A table held whole may still be a whole subtable of the table being made: keep it.
          auto t = store.tables_.find(n);
          if (store.rereads() && t != store.tables_.end() && !t->second->full()) store.drop(n);
        }
      names.clear();
    }
    ~Held() { release(); }
  } held{*this, {}};
  for (const std::string& sub : sliced) {
    ++inUse_[sub];
    held.names.push_back(sub);
    if (!getSlices(sub, slicesNeeded(m, sub), error)) return nullptr;
  }
  auto t = std::make_unique<Table>();
  if (onSolve) onSolve(name);
  const auto start = std::chrono::steady_clock::now();
  std::string why;
  auto subtable = [this](const std::string& n) -> const Table* {
    auto found = tables_.find(n);
    return found == tables_.end() ? nullptr : found->second.get();
  };
  const bool solved = solve(m, subtable, options_, *t, &why);
  held.release();
  if (!solved) {
    if (error) *error = name + ": " + why;
    return nullptr;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (onSolved) onSolved(*t, seconds);
  if (files_.save && !files_.save(*t, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  return keep(name, std::move(t));
}

}  // namespace tbgen
