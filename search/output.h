#pragma once
// The one writer of the engine's output. Every call writes whole lines under
// one lock and flushes them, so lines from the search threads, the command
// check and the driver never interleave.

#include <cstdio>

// Writes text and a line end on standard output.
void writeLine(const char* text);
void writeLinef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text that already holds its line ends (one or more whole lines) at once.
void writeText(const char* text);
// The same on the error stream.
void writeErrorLine(const char* text);
void writeErrorLinef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Redirects the two streams (tests); null keeps the current stream.
void setOutputStreams(FILE* out, FILE* err);
// The streams in use now (stdout and stderr unless redirected), so a redirection can be undone.
FILE* currentOutputStream();
FILE* currentErrorStream();
