// Tablebase registration: the discovery of table files in a list of directories, their size checks,
// the material tree entries and the set-up of the block cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest cache the options may ask for; larger sizes are held to it.
constexpr std::uint64_t TbMaxCacheBytes = std::uint64_t(1) << 32;

// Registers the tables of the directory list and sets up a cache of cacheSizeKb * 1,024 bytes;
// returns the number of men of the largest table found (3 to 6), 0 when none was found.
int initTablebases(const char* location, int cacheSizeKb);
// Registers every table of every directory of the list (separated by ',' or ';'; an empty element is
// the current directory); returns the number of men of the largest table found.
int tbRegisterTables(const char* list);
// Registers the file or extent files of one table side found in one directory; true when the
// side's first extent is registered (now or by an earlier directory).
bool tbRegisterFile(const std::string& directory, int id, int side);
// Compares the entries found in a file with the table; ends the program when they disagree.
void tbCheckFileSize(int id, int side, int extent, std::uint64_t entries, const char* path);
// Memory for registration; ends the program when there is none.
void* tbAlloc(std::size_t n);

// The file name of one extent of a table side without directory: material name, the extent's
// character for tables with extents, and ".nbw" or ".nbb".
std::string tbBaseFileName(int id, int side, int extent);

// For tests: forgets every registered file and the cache, as before the first registration.
// Nothing may read tables meanwhile. Path texts are not freed.
void tbForgetRegistration();
