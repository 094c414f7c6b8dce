// The book's file and mapping wrapper over the platform layer.
#include "book/filemapping.h"

#include <cstdio>

// The system's text belongs to the last failed platform call, so callers report right after a
// failure, before another call can replace it.
void reportSystemError(const std::string& prefix, const std::string& name)
{
    const std::string line = prefix + name + " " + lastSystemErrorText() + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// Silent on failure, because a missing file can be normal: position learning answers InvalidFile
// by creating the file.
FileHandle FileMappingUtil::openFile(const std::string& path) const { return openFileReadWrite(path); }

FileHandle FileMappingUtil::openFileForReading(const std::string& path) const { return openFileReadOnly(path); }

FileMapping FileMappingUtil::createMapping(FileHandle file, bool writable) const
{
    FileMapping mapping = ::createMapping(file, writable);
    if (!mapping.valid())
        reportSystemError("createMap failed:", "");
    return mapping;
}

void* FileMappingUtil::mapView(const FileMapping& mapping, uint64_t offset, size_t size) const
{
    // The leading :: reaches the platform function; without it this method would call itself
    // endlessly with the same arguments.
    void* view = ::mapView(mapping, offset, size);
    if (!view)
        reportSystemError("map operation failed:", "");
    return view;
}

void FileMappingUtil::unmapView(void* view, size_t size) const
{
    // A null view is skipped, so the result of a failed mapView may be passed here.
    if (view)
        ::unmapView(view, size);
}

void FileMappingUtil::closeMapping(FileMapping& mapping) const { ::closeMapping(mapping); }

void FileMappingUtil::closeFile(FileHandle file) const { ::closeFile(file); }

bool FileMappingUtil::flushView(void* view, size_t size) const
{
    if (::flushView(view, size))
        return true;
    reportSystemError("flush failed:", "");
    return false;
}

FileHandle FileMappingUtil::createZeroFile(const std::string& path, uint64_t size) const
{
    FileHandle file = ::createZeroFile(path, size);
    if (file == InvalidFile) {
        reportSystemError("create failed ", path);
        return InvalidFile;
    }
    // Opened again the way every other user opens it.
    ::closeFile(file);
    file = openFile(path);
    if (file == InvalidFile)
        reportSystemError("create failed ", path);
    return file;
}
