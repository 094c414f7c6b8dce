// The check that tables solved with the tables their promotions lead to kept only in slices (cut
// from the solved tables, or read from their files) come out as with those tables kept whole.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/reader.h"
#include "tests/tools/solved.h"
#include "tools/tbgen/store.h"
#include "tools/tbgen/tbfiles.h"

namespace tbtest {

inline void expectSameTable(const tbgen::Table& a, const tbgen::Table& b) {
  ASSERT_TRUE(a.full() && b.full()) << a.material.name;
  for (int side = 0; side < 2; ++side) EXPECT_TRUE(a.codes[side] == b.codes[side]) << a.material.name << " side " << side;
  EXPECT_TRUE(a.epCodes == b.epCodes) << a.material.name;
}

// Solves `names` with every promotion table kept in slices, cut from the tables solved whole.
inline void expectCutSlicesSolveTheSame(const std::vector<std::string>& names) {
  tbgen::TableStore sliced(store().options());
  sliced.sliceMen = 3;
  for (const std::string& name : names) {
    std::string error;
    const tbgen::Table* t = sliced.make(name, &error);
    ASSERT_NE(t, nullptr) << error;
    expectSameTable(*t, solved(name));
    // What its promotions lead to is kept as slices only.
    tbgen::Material m;
    ASSERT_TRUE(tbgen::parseMaterial(name, m));
    for (const std::string& sub : tbgen::successorTables(m)) {
      const std::vector<tbgen::SliceKey> keys = tbgen::slicesNeeded(m, sub);
      if (keys.empty()) continue;
      const tbgen::Table* s = sliced.getSlices(sub, keys, &error);
      ASSERT_NE(s, nullptr) << error;
      EXPECT_FALSE(s->full()) << name << " -> " << sub;
    }
  }
}

// Writes `files` (whole tables), reads the slices that the promotions of `names` need from them,
// compares each with the slice cut from the solved table, and solves `names` from them.
inline void expectFileSlicesSolveTheSame(const std::vector<std::string>& names, const std::vector<std::string>& files) {
  ScratchDir dir;
  const int threads = store().options().threads;
  for (const std::string& name : files) {
    std::string error;
    ASSERT_TRUE(tbgen::writeTable(solved(name), dir.path(), false, threads, nullptr, &error)) << error;
  }
  for (const std::string& parent : names) {
    tbgen::Material m;
    ASSERT_TRUE(tbgen::parseMaterial(parent, m));
    for (const std::string& sub : tbgen::successorTables(m)) {
      const std::vector<tbgen::SliceKey> keys = tbgen::slicesNeeded(m, sub);
      if (keys.empty()) continue;
      tbgen::Material s;
      ASSERT_TRUE(tbgen::parseMaterial(sub, s));
      tbgen::Table read, cut = solved(sub);
      std::string error;
      ASSERT_TRUE(tbgen::readSlices(s, dir.path(), threads, keys, read, &error)) << error;
      tbgen::cutToSlices(cut, keys, threads);
      ASSERT_EQ(read.slices.size(), keys.size()) << sub;
      for (const tbgen::Slice& c : cut.slices) {
        const tbgen::Slice* r = read.findSlice(c.key);
        ASSERT_NE(r, nullptr) << sub;
        EXPECT_TRUE(r->codes == c.codes) << parent << " -> " << sub;
      }
    }
  }
  tbgen::TableFiles reading;
  reading.loadSlices = [&](const tbgen::Material& m, const std::vector<tbgen::SliceKey>& keys, tbgen::Table& t,
                         std::string* error) { return tbgen::readSlices(m, dir.path(), threads, keys, t, error); };
  tbgen::TableStore fromFiles(store().options(), reading);
  fromFiles.sliceMen = 3;
  for (const std::string& name : names) {
    std::string error;
    const tbgen::Table* t = fromFiles.make(name, &error);
    ASSERT_NE(t, nullptr) << error;
    expectSameTable(*t, solved(name));
  }
}

// A store that writes its tables into a scratch directory and reads them back: the tables that
// promotions lead to are made first, written, and read back as slices for the solve.
inline void expectWrittenSlicesSolveTheSame(const std::vector<std::string>& names) {
  ScratchDir dir;
  const int threads = store().options().threads;
  tbgen::TableFiles files;
  files.load = [&](const tbgen::Material& m, tbgen::Table& t, std::string* error) {
    return tbgen::readTable(m, dir.path(), threads, t, error);
  };
  files.loadSlices = [&](const tbgen::Material& m, const std::vector<tbgen::SliceKey>& keys, tbgen::Table& t,
                         std::string* error) { return tbgen::readSlices(m, dir.path(), threads, keys, t, error); };
  files.save = [&](const tbgen::Table& t, std::string* error) {
    return tbgen::writeTable(t, dir.path(), false, threads, nullptr, error);
  };
  files.exists = [&](const std::string& name) { return tbgen::tableFilesExist(name, dir.path()); };
  tbgen::TableStore writing(store().options(), files);
  writing.sliceMen = 3;
  for (const std::string& name : names) {
    std::string error;
    const tbgen::Table* t = writing.make(name, &error);
    ASSERT_NE(t, nullptr) << error;
    expectSameTable(*t, solved(name));
    tbgen::Material m;
    ASSERT_TRUE(tbgen::parseMaterial(name, m));
    for (const std::string& sub : tbgen::successorTables(m)) EXPECT_TRUE(tbgen::tableFilesExist(sub, dir.path())) << sub;
  }
}

}  // namespace tbtest
