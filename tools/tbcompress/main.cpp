// tbcompress: packs a plain tablebase file into the compressed format the engine reads, or unpacks
// one again with every checksum compared.
//
// Usage: tbcompress IN.nbw OUT.nbw.emd
//        tbcompress --decompress IN.nbw.emd OUT.nbw

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/tbcompress/tbcompress.h"

int main(int argc, char** argv) {
  bool decompress = argc == 4 && std::strcmp(argv[1], "--decompress") == 0;
  if (!(argc == 3 || decompress)) {
    std::fprintf(stderr, "usage: tbcompress IN.nbw OUT.nbw.emd\n       tbcompress --decompress IN.nbw.emd OUT.nbw\n");
    return 2;
  }
  std::string in = argv[argc - 2], out = argv[argc - 1];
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
  return 0;
}
