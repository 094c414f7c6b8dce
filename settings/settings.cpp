// The settings record's global, the program's path and the bounded readers of the record.
#include "settings/settings.h"

#include <algorithm>

#include "platform/platform.h"

// Built before the program entry: the program path first, then the options, so
// that the options are released before the path at exit.
std::string programPath;
Options options;

std::string derivePath(const std::string& program, const std::string& file)
{
    return joinPath(programDirectory(program), file);
}

std::string pathInProgramDir(const std::string& file)
{
    return derivePath(programPath, file);
}

int multiPVLines(const Options& opts)
{
    return std::clamp(opts.search.MultiPV, 1, MaxMultiPV);
}

int searchThreads(const Options& opts)
{
    return std::clamp(opts.search.ncpus, 1, MaxSearchThreads);
}
