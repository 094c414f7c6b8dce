/*
 * Builds text and writes it to one of two streams, standard output or the error stream, either of
 * which can be redirected. The printf-style writers first turn their arguments into a string with
 * format, outside the lock. What is to be written then goes through put, which holds outputMutex
 * across the text, the optional line end and the flush, so one call's output stays in one piece.
 */
#include "search/output.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex outputMutex;
FILE* outStream = nullptr;
FILE* errStream = nullptr;

FILE* outFile() { return outStream ? outStream : stdout; }
FILE* errFile() { return errStream ? errStream : stderr; }

void put(FILE* f, const char* text, bool addLineEnd) {
    std::lock_guard<std::mutex> guard(outputMutex);
    fputs(text, f);
    if (addLineEnd) fputc('\n', f);
    fflush(f);
}

// Formats into a string of whatever length the text needs.
std::string format(const char* fmt, va_list args) {
    char small[512];
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n leaves out the terminator: 511 characters still fit here, 512 take the longer path.
    if (n < static_cast<int>(sizeof small)) return std::string(small, n);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(big.data(), big.size(), fmt, args);
    big.resize(n);
    return big;
}

}  // namespace

void writeLine(const char* text) { put(outFile(), text ? text : "", true); }

void writeLinef(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = format(fmt, args);
    va_end(args);
    put(outFile(), s.c_str(), true);
}

void writeText(const char* text) {
    if (!text || !*text) return;
    put(outFile(), text, false);
}

void writeErrorLine(const char* text) { put(errFile(), text ? text : "", true); }

void writeErrorLinef(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = format(fmt, args);
    va_end(args);
    put(errFile(), s.c_str(), true);
}

void setOutputStreams(FILE* out, FILE* err) {
    std::lock_guard<std::mutex> guard(outputMutex);
    if (out) outStream = out;
    if (err) errStream = err;
}

FILE* currentOutputStream() {
    std::lock_guard<std::mutex> guard(outputMutex);
    return outFile();
}

FILE* currentErrorStream() {
    std::lock_guard<std::mutex> guard(outputMutex);
    return errFile();
}
