// The options file "tolvex.rc" (key=value lines) read into the settings record, and the
// range-checked setters of the run-time options.
#pragma once

#include <cstdint>
#include <string>

#include "settings/settings.h"

// Reads "tolvex.rc" next to the program file into `options`.
void readOptionsFile(const char* programFile);
// Reads an options file into `opts`: -1 when it cannot be opened, else 0.
int parseOptionsFile(Options& opts, const char* path);
// Applies one key and value; unknown keys and bad values warn on the error stream.
void setOption(Options& opts, const char* key, const char* value);
// "true" -> 1, "false" -> 0, anything else warns and leaves `field` unchanged.
void parseBoolOption(const char* key, const char* value, int& field);
// A decimal integer (trailing text after the digits ignored) within [lo, hi];
// anything else warns and leaves `field` unchanged, except that a number beyond an
// end is stored as that end where holdAbove / holdBelow say so. Returns true when stored.
bool parseIntOption(const char* key, const char* value, int& field,
                    int lo = INT32_MIN, int hi = INT32_MAX, bool holdAbove = false, bool holdBelow = false);

// Reads the leading integer of a protocol option value: optional sign and digits,
// anything else gives 0; saturates instead of overflowing.
int64_t optionIntValue(const char* text);

// Range-checked setters for the run-time options; each returns the value stored.
int setMultiPV(Options& opts, int64_t lines);          // held to 1..MaxMultiPV
int setSearchThreads(Options& opts, int64_t threads);  // held to 1..MaxSearchThreads
// Hash in megabytes, held to MinHashMegabytes..MaxHashMegabytes, stored as
// thousands of bytes (computed in 64 bits).
int setHashMegabytes(Options& opts, int64_t megabytes);
// NalimovCache value, held to 1..MaxTablebaseCache, stored times 1000.
int setTablebaseCache(Options& opts, int64_t value);
