// tbcompress: packs a plain tablebase file into the compressed format the engine reads, or unpacks
// one again with every checksum compared.
//
// Usage: tbcompress IN.nbw OUT.nbw.emd
//        tbcompress --decompress IN.nbw.emd OUT.nbw

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/tbcompress/tbcompress.h"

namespace {

const char* const Usage =
    "usage: tbcompress IN.nbw OUT.nbw.emd\n"
    "       tbcompress --decompress IN.nbw.emd OUT.nbw\n";

const char* const Help =
    "\n"
    "Packs a plain tablebase file (as tbgen writes it) into the compressed format the engine reads:\n"
    "blocks of 8192 bytes, each Huffman-coded or kept plain where coding does not pay, with a\n"
    "checksum per block. With --decompress it unpacks such a file again, comparing every checksum,\n"
    "and fails on the first damaged block.\n"
    "\n"
    "OUT is written under a temporary name beside it (through a link, beside the file it names) and\n"
    "renamed into place once whole, so a failure or an interruption leaves an older OUT as it was; a\n"
    "device is written directly. OUT may not be IN. The engine reads OUT when it lies in its\n"
    "tablebase directory under the plain file's name with \".emd\" added.\n"
    "\n"
    "The exit status is 0 when OUT was written, 1 when it was not, 2 for bad arguments.\n"
    "\n"
    "Examples:\n"
    "  tbcompress TB/kqkr.nbw TB/kqkr.nbw.emd\n"
    "  tbcompress --decompress TB/kqkr.nbw.emd /tmp/kqkr.nbw\n";

int refuse(const char* why) {
  std::fprintf(stderr, "tbcompress: %s\n%s(see tbcompress --help)\n", why, Usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s%s", Usage, Help);
      return 0;
    }
  const bool decompress = argc > 1 && std::strcmp(argv[1], "--decompress") == 0;
  const int names = argc - 1 - (decompress ? 1 : 0);
  for (int i = decompress ? 2 : 1; i < argc; ++i)
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      const std::string why = std::string("unknown option ") + argv[i];
      return refuse(why.c_str());
    }
  if (names != 2) return refuse(names < 2 ? "give the input and the output" : "give one input and one output");
  std::string in = argv[argc - 2], out = argv[argc - 1];
  if (in.empty() || out.empty()) return refuse("a file name is empty");
  std::string error;
  if (decompress) {
    uint32_t blocks = 0;
    uint64_t bytes = 0;
    if (!tbDecompressFile(in, out, error, &blocks, &bytes)) {
      std::fprintf(stderr, "tbcompress: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: %u blocks, %llu bytes\n", out.c_str(), blocks, (unsigned long long)bytes);
    return 0;
  }
  TbCompressStats stats;
  if (!tbCompressFile(in, out, error, {}, &stats)) {
    std::fprintf(stderr, "tbcompress: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %llu bytes in %u blocks (%u stored plain) -> %llu bytes\n", out.c_str(),
              (unsigned long long)stats.plainBytes, stats.blocks, stats.plainBlocks,
              (unsigned long long)stats.fileBytes);
  if (out.size() < 4 || out.compare(out.size() - 4, 4, ".emd") != 0)
    std::fprintf(stderr, "tbcompress: warning: the engine looks for compressed files only under names ending "
                         "in \".emd\"; %s is not one\n", out.c_str());
  return 0;
}
