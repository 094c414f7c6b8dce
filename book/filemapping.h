// The file and file-mapping calls of the book and of position learning, with the error line that
// carries the system's own text for a failed call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// One line on the error stream: prefix, name, a blank and the system's text for the last failed
// platform call of this thread.
void reportSystemError(const std::string& prefix, const std::string& name);

// Stateless: the caller owns every handle and view it gets.
class FileMappingUtil {
public:
    // An existing file, for reading and writing; InvalidFile (no message) when it cannot be opened.
    FileHandle openFile(const std::string& path) const;
    // The same for reading only: for a file this process may not write.
    FileHandle openFileForReading(const std::string& path) const;
    // A shared mapping of the whole file, writable unless asked otherwise; invalid after a
    // "createMap failed:" line.
    FileMapping createMapping(FileHandle file, bool writable = true) const;
    // size bytes from offset; null after a "map operation failed:" line (also when the view would
    // reach past the end of the file).
    void* mapView(const FileMapping& mapping, uint64_t offset, size_t size) const;
    void unmapView(void* view, size_t size) const;
    void closeMapping(FileMapping& mapping) const;
    void closeFile(FileHandle file) const;
    // Writes the view's changes to the file; false after a "flush failed:" line.
    bool flushView(void* view, size_t size) const;
    // Creates the file anew filled with size zero bytes and opens it again for use; InvalidFile
    // after a "create failed" line naming the path.
    FileHandle createZeroFile(const std::string& path, uint64_t size) const;
};
