// Position learning: the file "position.bin", created when missing or unusable, read into memory and
// written through at each store, and the store and probe of its slots. Each slot holds,
// little-endian: score (2 bytes), depth (2), flags (1), start, destination and promotion (1 each),
// then the 8-byte key.
#include "book/learning.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "book/bookhooks.h"
#include "book/bytes.h"
#include "settings/settings.h"

PositionLearning::PositionLearning() : PositionLearning("position.bin") {}

PositionLearning::PositionLearning(const std::string& fileName)
    : view(new unsigned char[size_t(FileSize)]()), path(pathInProgramDir(fileName))
{
    // A start killed between writing a new file and renaming it into place leaves the temporary.
    removeStaleZeroFileTemporaries(path);
    openPath();
}

PositionLearning::~PositionLearning()
{
    release();
    delete[] view;
}

void PositionLearning::release()
{
    if (file != InvalidFile)
        util.closeFile(file);
    file = InvalidFile;
    opened = 0;
}

namespace {

void warn(const std::string& text)
{
    std::fflush(stdout);
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

void PositionLearning::openPath()
{
    writable = true;
    file = util.openFile(path);
    if (file != InvalidFile) {
        openForUse();
        return;
    }
    // An installed file the user may not write still holds what was learned: it is probed.
    if (isPermissionError(lastSystemError())) {
        const std::string why = lastSystemErrorText();
        file = util.openFileForReading(path);
        if (file != InvalidFile) {
            writable = false;
            warn("Warning: cannot write position.bin (" + path + ": " + why + "): using it without position learning");
            openForUse();
            return;
        }
    }
    if (bookLogWrite)
        bookLogWrite("creating position.bin\n");
    file = ::createZeroFile(path, uint64_t(size));
    if (file == InvalidFile) {
        // A directory the user may not write (a system install) is no fault: one line says so.
        if (isPermissionError(lastSystemError()))
            warn("Warning: cannot create position.bin (" + path + ": " + lastSystemErrorText() +
                 "): no position learning");
        else
            reportSystemError("create failed ", path);
        return;
    }
    util.closeFile(file);
    file = util.openFile(path);
    if (file == InvalidFile) {
        reportSystemError("create failed ", path);
        return;
    }
    openForUse();
}

void PositionLearning::openForUse()
{
    // A fresh file is stamped on its first opening, so this runs at most twice more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A short file is re-created like one of another version.
        if (fileSize(file) >= size) {
            if (readFileAt(file, view, size_t(size), 0) != size) {
                reportSystemError("read failed: ", path);
                release();
                return;
            }
            if (recreated > 0 && writable) {
                view[0] = Version;
                if (!writeFileAt(file, view, 1, 0)) {
                    reportSystemError("write failed: ", path);
                    release();
                    return;
                }
            }
            if (view[0] == Version) {
                opened = 1;
                fileIdentity(file, opening);
                return;
            }
        }
        if (!writable) {
            warn("Warning: " + path + " is no position learning file and cannot be made anew: no position learning");
            release();
            return;
        }
        std::fflush(stderr);
        writeBookNotice("Creating new position.bin");
        release();
        file = util.createZeroFile(path, uint64_t(size));
        if (file == InvalidFile)
            return;
        ++recreated;
    }
    release();
}

bool PositionLearning::fileIsCurrent()
{
    FileIdentity now, atPath;
    if (file != InvalidFile && fileIdentity(file, now) && now.size == opening.size && fileIdentity(path, atPath) &&
        atPath.sameFile(now))
        return true;
    if (file == InvalidFile)
        return false;
    warn("Warning: position.bin changed while in use; opening it again");
    release();
    std::memset(view, 0, size_t(size));
    openPath();
    return opened != 0;
}

void PositionLearning::refresh()
{
    LockGuard<Lock> guard(lock);
    if (opened)
        fileIsCurrent();
}

void PositionLearning::store(const Board& board, const PositionLearnEntry& entry)
{
    LockGuard<Lock> guard(lock);
    if (!opened || !writable)
        return;
    // A file opened again after a change may be one this process cannot write.
    if (!fileIsCurrent() || !writable)
        return;
    unsigned char* p = slot(entry.key);
    writeLE16(p, uint16_t(int16_t(entry.score)));
    writeLE16(p + 2, uint16_t(int16_t(entry.depth)));
    p[4] = uint8_t(entry.flags);
    p[5] = uint8_t(entry.move.from());
    p[6] = uint8_t(entry.move.to());
    p[7] = uint8_t(entry.move.promotion());
    writeLE64(p + 8, entry.key);
    if (!writeFileAt(file, p, SlotSize, uint64_t(p - view)))
        reportSystemError("write failed: ", path);
}

bool PositionLearning::probe(const Board& board, uint64_t key, PositionLearnEntry& entry)
{
    // Every search thread probes at every table miss. Stores come only from the main thread
    // between searches, so the miss, by far the common case, is seen without the lock.
    if (!opened || readLE64(slot(key) + 8) != key)
        return false;
    LockGuard<Lock> guard(lock);
    const unsigned char* p = slot(key);
    if (readLE64(p + 8) != key)
        return false;
    // The file is outside input: a move the position does not allow is no entry.
    const int from = p[5], to = p[6], promotion = p[7];
    if (from > 63 || to > 63 || promotion > NoPieceType)
        return false;
    const Move move = createMove(board, from, to, promotion);
    if (move.isNull() || !isPseudoLegalMove(board, move))
        return false;
    // A score the search cannot have (a damaged or crafted file) would pass for a mate beyond
    // any mate and end the search.
    const int score = int16_t(readLE16(p));
    if (score < -Mate || score > Mate)
        return false;
    entry.score = score;
    entry.depth = int16_t(readLE16(p + 2));
    entry.flags = p[4];
    entry.move = move;
    return true;
}
