// File mapping, directories, error texts, message box and program paths.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a new directory under /tmp, deleted with its contents afterwards, so names such
// as position.bin can be reused without tests meeting each other's files. The tests drive the
// platform layer's files, mappings, listings and paths against the real file system. Mapping tests
// open or create a file, build a mapping from its handle and take views from that mapping. The
// fixture's own helpers use C++ streams instead, so bytes stored through a view are compared with
// what an ordinary read returns.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/tolvex-platform-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // With an error_code, a failed removal is reported in ec instead of thrown, so leftovers do
    // not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  void writeFile(const std::string& name, const std::string& bytes) const {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller opens it again.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string readFile(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::stringstream s;
    // A missing file and an empty one both give an empty string here.
    s << f.rdbuf();
    return s.str();
  }
  std::string dir;
};

using MappingTest = TempDir;
using DirectoryTest = TempDir;

}  // namespace

TEST_F(MappingTest, ZeroFileRoundTripsDataThroughASharedView) {
  // 12388 bytes: with 4096-byte pages the file ends 100 bytes into its fourth page.
  const size_t size = 3 * 4096 + 100;
  FileHandle f = createZeroFile(path("position.bin"), size);
  ASSERT_NE(f, InvalidFile);
  EXPECT_EQ(fileSize(f), int64_t(size));
  EXPECT_EQ(fileSize(path("position.bin")), int64_t(size));
  FileMapping m = createMapping(f);
  ASSERT_TRUE(m.valid());
  EXPECT_EQ(m.size, size);

  auto* view = static_cast<unsigned char*>(mapView(m, 0, size));
  ASSERT_NE(view, nullptr);
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(view[i], 0) << i;
  // The pattern depends on the position, so a view that starts a few bytes off is noticed: byte 0
  // holds 1, byte 4109 holds 4109 * 7 + 1 = 28764, which is 92 modulo 256.
  for (size_t i = 0; i < size; ++i) view[i] = static_cast<unsigned char>(i * 7 + 1);
  EXPECT_TRUE(flushView(view, size));
  EXPECT_TRUE(unmapView(view, size));

  // A view at an offset that is not page aligned sees and changes the right bytes.
  const uint64_t offset = 4096 + 13;
  // mmap itself takes only page-aligned offsets, and 4109 lies 13 bytes into the second page. The
  // returned pointer must still address byte 4109, and unmapView must accept that same pointer and
  // length.
  auto* part = static_cast<unsigned char*>(mapView(m, offset, 50));
  ASSERT_NE(part, nullptr);
  for (size_t i = 0; i < 50; ++i) EXPECT_EQ(part[i], static_cast<unsigned char>((offset + i) * 7 + 1));
  part[0] = 0xAB;
  EXPECT_TRUE(flushView(part, 50));
  EXPECT_TRUE(unmapView(part, 50));
  closeMapping(m);
  EXPECT_FALSE(m.valid());
  closeFile(f);

  std::string bytes = readFile("position.bin");
  ASSERT_EQ(bytes.size(), size);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 1);
  EXPECT_EQ(static_cast<unsigned char>(bytes[offset]), 0xAB);
  EXPECT_EQ(static_cast<unsigned char>(bytes[size - 1]), static_cast<unsigned char>((size - 1) * 7 + 1));
}

TEST_F(MappingTest, ViewsReachingPastTheEndAreRefused) {
  // The file ends 904 bytes into its second page. The system would map the rest of that page too,
  // so refusing 5001 bytes takes a comparison with the file's exact size.
  writeFile("book.bin", std::string(5000, 'x'));
  FileHandle f = openFileReadWrite(path("book.bin"));
  ASSERT_NE(f, InvalidFile);
  FileMapping m = createMapping(f);
  ASSERT_TRUE(m.valid());
  // A range may end exactly at the file's end (4096 + 904 = 5000) but not one byte later, and a
  // size of zero is refused. In the last case the sum wraps round to 2, which would look in range
  // if only offset + size were compared.
  struct Case {
    uint64_t offset;
    size_t size;
    bool ok;
  } cases[] = {
      {0, 5000, true},     {4999, 1, true},   {0, 4096, true},  {4096, 904, true},
      {0, 5001, false},    {4096, 4096, false}, {4999, 2, false}, {5000, 1, false},
      {8192, 4096, false}, {0, 0, false},      {~uint64_t(0) - 1, 4, false},  // offset + size wraps
  };
  for (const Case& c : cases) {
    void* v = mapView(m, c.offset, c.size);
    EXPECT_EQ(v != nullptr, c.ok) << c.offset << "+" << c.size;
    if (v) {
      EXPECT_EQ(static_cast<char*>(v)[c.size - 1], 'x');
      EXPECT_TRUE(unmapView(v, c.size));
    } else {
      EXPECT_EQ(lastSystemError(), EINVAL);
    }
  }
  // A file that shrank after the mapping was made is measured again.
  ASSERT_EQ(ftruncate(f, 1000), 0);
  // 4096 bytes would have fitted the 5000 present when m was made, but not the 1000 left now, so
  // the limit cannot be a size remembered in m.
  EXPECT_EQ(mapView(m, 0, 4096), nullptr);
  void* rest = mapView(m, 0, 1000);
  EXPECT_NE(rest, nullptr);
  if (rest) {
    EXPECT_TRUE(unmapView(rest, 1000));
  }
  closeMapping(m);
  EXPECT_EQ(mapView(m, 0, 10), nullptr);  // closed mapping
  closeFile(f);
}

TEST_F(MappingTest, ReadOnlyMappingReadsAndEmptyFilesCannotBeMapped) {
  writeFile("ro.bin", "hello");
  FileHandle f = openFileReadOnly(path("ro.bin"));
  ASSERT_NE(f, InvalidFile);
  EXPECT_FALSE(createMapping(f, true).valid());  // a writable mapping needs a writable file
  EXPECT_EQ(lastSystemError(), EACCES);
  FileMapping m = createMapping(f, false);
  ASSERT_TRUE(m.valid());
  auto* v = static_cast<const char*>(mapView(m, 1, 4));
  ASSERT_NE(v, nullptr);
  // The mapped bytes have no terminating zero, so the length is given explicitly.
  EXPECT_EQ(std::string(v, 4), "ello");
  EXPECT_TRUE(unmapView(const_cast<char*>(v), 4));
  closeFile(f);

  // writeFile creates the file even with no bytes, so opening it succeeds and the refusal comes
  // from createMapping.
  writeFile("empty.bin", "");
  FileHandle e = openFileReadWrite(path("empty.bin"));
  ASSERT_NE(e, InvalidFile);
  EXPECT_FALSE(createMapping(e).valid());
  closeFile(e);
}

TEST_F(MappingTest, FailuresReportTheSystemsText) {
  EXPECT_EQ(openFileReadWrite(path("missing.bin")), InvalidFile);
  EXPECT_EQ(lastSystemError(), ENOENT);
  EXPECT_EQ(lastSystemErrorText(), std::string(strerror(ENOENT)));
  // On POSIX systems open() accepts a directory for reading, so this refusal needs a check of its
  // own.
  EXPECT_EQ(openFileReadOnly(dir), InvalidFile);  // a directory is no file
  EXPECT_EQ(fileSize(path("missing.bin")), -1);
  EXPECT_EQ(createZeroFile(path("no/such/dir/file"), 10), InvalidFile);
  EXPECT_FALSE(lastSystemErrorText().empty());
  EXPECT_FALSE(systemErrorText(EACCES).empty());
  EXPECT_FALSE(fileExists(path("missing.bin")));
}

TEST_F(MappingTest, CreateZeroFileEmptiesAnExistingFile) {
  writeFile("position.bin", std::string(100, 'q'));
  // The new size is smaller than the old one, so both a kept length and a surviving 'q' would
  // show.
  FileHandle f = createZeroFile(path("position.bin"), 10);
  ASSERT_NE(f, InvalidFile);
  closeFile(f);
  EXPECT_EQ(readFile("position.bin"), std::string(10, '\0'));
  EXPECT_TRUE(fileExists(path("position.bin")));
}

// Another engine in the same directory may have the old file mapped: emptying it in place would
// fault that engine's next access to its view.
TEST_F(MappingTest, CreateZeroFileLeavesAViewOfTheOldFileValid) {
  const size_t size = 2 * 4096 + 12;
  writeFile("position.bin", std::string(size, 'q'));
  FileHandle old = openFileReadWrite(path("position.bin"));
  ASSERT_NE(old, InvalidFile);
  FileMapping m = createMapping(old);
  ASSERT_TRUE(m.valid());
  auto* view = static_cast<unsigned char*>(mapView(m, 0, size));
  ASSERT_NE(view, nullptr);

  // The name must now lead to a new file while the old one lives on through its handle and view.
  // The 'r' stored below through the old view must not turn up in the new file, which shows that
  // they share no storage.
  FileHandle f = createZeroFile(path("position.bin"), size);
  ASSERT_NE(f, InvalidFile);
  EXPECT_EQ(view[0], 'q');
  EXPECT_EQ(view[size - 1], 'q');
  view[size - 1] = 'r';
  EXPECT_EQ(readFile("position.bin"), std::string(size, '\0'));
  closeFile(f);
  EXPECT_TRUE(unmapView(view, size));
  closeMapping(m);
  closeFile(old);
  // Nothing but the file itself is left in the directory.
  EXPECT_EQ(listDirectoryFiles(dir), std::vector<std::string>{"position.bin"});
}

// A file several engines write at once: a fresh open empties it only while no other writer has it
// open, and every append lands at the end, after the other writer's.
TEST_F(MappingTest, SharedAppendFileIsEmptiedOnlyWhenNobodyElseWritesIt) {
  auto append = [](FileHandle f, const std::string& text) { return appendToFile(f, text.data(), text.size()); };
  writeFile("tolvex.log", "old\n");
  FileHandle kept = openSharedAppendFile(path("tolvex.log"), false);
  ASSERT_NE(kept, InvalidFile);
  EXPECT_TRUE(append(kept, "a1\n"));
  EXPECT_EQ(readFile("tolvex.log"), "old\na1\n");

  FileHandle second = openSharedAppendFile(path("tolvex.log"), true);
  ASSERT_NE(second, InvalidFile);
  EXPECT_EQ(readFile("tolvex.log"), "old\na1\n") << "emptied under another writer";
  EXPECT_TRUE(append(second, "b1\n"));
  EXPECT_TRUE(append(kept, "a2\n"));
  EXPECT_TRUE(append(second, "b2\n"));
  EXPECT_EQ(readFile("tolvex.log"), "old\na1\nb1\na2\nb2\n");
  closeFile(second);
  closeFile(kept);

  FileHandle alone = openSharedAppendFile(path("tolvex.log"), true);
  ASSERT_NE(alone, InvalidFile);
  EXPECT_EQ(readFile("tolvex.log"), "");
  EXPECT_TRUE(append(alone, "c\n"));
  closeFile(alone);
  EXPECT_EQ(readFile("tolvex.log"), "c\n");

  FileHandle made = openSharedAppendFile(path("new.log"), true);
  ASSERT_NE(made, InvalidFile);
  closeFile(made);
  EXPECT_TRUE(fileExists(path("new.log")));
  // A device is written as it is; a directory or a missing one is no log.
  FileHandle device = openSharedAppendFile("/dev/null", true);
  EXPECT_NE(device, InvalidFile);
  EXPECT_TRUE(append(device, "x\n"));
  closeFile(device);
  EXPECT_EQ(openSharedAppendFile(dir, true), InvalidFile);
  EXPECT_EQ(openSharedAppendFile(path("no-such-dir/tolvex.log"), true), InvalidFile);
  EXPECT_EQ(lastSystemError(), ENOENT);
}

TEST_F(DirectoryTest, ListsRegularFilesByNameOnly) {
  writeFile("kpk.nbw", "1");
  writeFile("b.txt", "2");
  writeFile("a.emd", "3");
  fs::create_directory(path("sub"));
  writeFile("sub/inner", "4");
  fs::create_symlink(path("kpk.nbw"), path("link.nbb"));
  fs::create_symlink(path("sub"), path("dirlink"));
  // The order is alphabetical, not that of creation. Links are followed to judge their type but
  // listed under their own name: link.nbb leads to a file and appears, dirlink leads to a
  // directory and does not. Files inside sub are not listed.
  std::vector<std::string> expected = {"a.emd", "b.txt", "kpk.nbw", "link.nbb"};
  EXPECT_EQ(listDirectoryFiles(dir), expected);
  EXPECT_EQ(listDirectoryFiles(dir + "/"), expected);
  EXPECT_EQ(listDirectoryFiles(path("sub")), std::vector<std::string>{"inner"});
  // A missing directory gives the same empty list as an empty one; directoryExists tells them
  // apart.
  EXPECT_TRUE(listDirectoryFiles(path("nothing")).empty());
  EXPECT_TRUE(listDirectoryFiles(path("b.txt")).empty());  // a file is no directory

  EXPECT_TRUE(directoryExists(dir));
  EXPECT_TRUE(directoryExists(path("sub")));
  EXPECT_TRUE(directoryExists(path("dirlink")));
  EXPECT_FALSE(directoryExists(path("b.txt")));
  EXPECT_FALSE(directoryExists(path("nothing")));
}

TEST(ProgramDirectoryTest, TakesArgvZerosDirectoryOrTheExecutablesOwn) {
  // The result keeps its final '/', so a file name can be appended directly.
  EXPECT_EQ(programDirectory("/opt/chess/tolvex"), "/opt/chess/");
  EXPECT_EQ(programDirectory("./tolvex"), "./");
  EXPECT_EQ(programDirectory("build/bin/tolvex"), "build/bin/");
  EXPECT_EQ(programDirectory("/tolvex"), "/");
  // No '/': the running executable's real directory.
  char* real = realpath("/proc/self/exe", nullptr);
  ASSERT_NE(real, nullptr);
  std::string self = fs::path(real).parent_path().string() + "/";
  // realpath allocates the result when given a null buffer, so it is freed once copied into self.
  free(real);
  EXPECT_EQ(programDirectory("tolvex"), self);
  EXPECT_EQ(programDirectory(""), self);
  // The executable itself, whatever the name it was started by.
  EXPECT_EQ(executablePath(), self + fs::path(executablePath()).filename().string());
  EXPECT_TRUE(fs::is_regular_file(executablePath()));
}

TEST(ProgramDirectoryTest, JoinPath) {
  // A '/' is inserted only between a non-empty directory and a relative name: an empty directory
  // must not turn book.bin into /book.bin, and an absolute name replaces the directory.
  struct Case {
    const char *dir, *name, *out;
  } cases[] = {
      {"/opt/chess/", "book.bin", "/opt/chess/book.bin"},
      {"/opt/chess", "book.bin", "/opt/chess/book.bin"},
      {"", "book.bin", "book.bin"},
      {"./", "TB", "./TB"},
      {"/opt/chess/", "/var/games.pgn", "/var/games.pgn"},
  };
  for (const Case& c : cases) EXPECT_EQ(joinPath(c.dir, c.name), c.out) << c.dir << " + " << c.name;
}

TEST(MessageBoxTest, OneLineOnTheErrorStream) {
  // The line is the caption, ": " and the text, even if the text repeats the caption. An empty
  // caption drops the separator too, and a line feed inside the text becomes a space.
  struct Case {
    const char *caption, *text, *line;
  } cases[] = {
      {"Error", "Error: could not create file mapping for opening book",
       "Error: Error: could not create file mapping for opening book\n"},
      {"", "Error: can't start chess engine, missing bitbase files",
       "Error: can't start chess engine, missing bitbase files\n"},
      {"Warning", "two\nlines", "Warning: two lines\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    messageBox(c.caption, c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

TEST_F(MappingTest, PositionedReadsAndWritesLeaveNoFilePosition) {
  FileHandle f = createZeroFile(path("blocks.bin"), 0);
  ASSERT_NE(f, InvalidFile);
  EXPECT_TRUE(writeFileAt(f, "tail", 4, 10000));  // past the end: the gap reads as zeros
  EXPECT_TRUE(writeFileAt(f, "head", 4, 0));
  // The write at 0 came second and must not shorten the file: 10000 + 4 bytes remain.
  EXPECT_EQ(fileSize(f), 10004);
  char buf[8] = {};
  EXPECT_EQ(readFileAt(f, buf, 4, 10000), 4);
  EXPECT_EQ(std::string(buf, 4), "tail");
  // Bytes 9998 and 9999 belong to the gap, followed by the four of "tail", so 6 of the 8 requested
  // exist.
  EXPECT_EQ(readFileAt(f, buf, 8, 9998), 6);  // fewer only at the end
  EXPECT_EQ(std::string(buf, 6), std::string("\0\0tail", 6));
  EXPECT_EQ(readFileAt(f, buf, 4, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "head");
  // Starting beyond the end is no error: it gives 0, while failures give -1.
  EXPECT_EQ(readFileAt(f, buf, 4, 20000), 0);
  // 2^63 is one more than a signed 64-bit file offset can hold.
  EXPECT_EQ(readFileAt(f, buf, 4, uint64_t(1) << 63), -1);
  EXPECT_EQ(lastSystemError(), EINVAL);
  closeFile(f);
  EXPECT_EQ(readFileAt(InvalidFile, buf, 4, 0), -1);
}
