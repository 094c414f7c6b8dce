// The tbcompress tool through its command line: packing, unpacking, and its refusals.
#include <gtest/gtest.h>

#include <random>

#include "tests/sessions/harness.h"
#include "tests/tablebase/helpers.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

ToolRun runTool(const std::vector<std::string>& args, EngineProcess& p) {
  ToolRun r;
  if (!p.ok() || !p.start(args)) return r;
  p.closeStdin();
  Lines lines = p.readUntil([](const std::string&) { return false; }, 20000);
  r.out = lines.text();
  r.status = p.waitExit(20000).value_or(-1);
  r.err = p.errorOutput();
  return r;
}

}  // namespace

TEST(TbcompressTool, PacksAndUnpacksAFile) {
  Bytes plain(50000);
  std::mt19937 rng(3);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i % 64 < 10 ? rng() % 4 : (i / 64) % 7);
  EngineProcess pack(TBCOMPRESS_PATH, {});
  ASSERT_TRUE(pack.ok()) << pack.error();
  ASSERT_TRUE(pack.writeFile("kqk.nbw", std::string(plain.begin(), plain.end())));
  ToolRun r = runTool({"kqk.nbw", "kqk.nbw.emd"}, pack);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("kqk.nbw.emd: 50000 bytes in 7 blocks (0 stored plain) -> "), std::string::npos) << r.out;

  EngineProcess unpack(TBCOMPRESS_PATH, {});
  r = runTool({"--decompress", pack.path("kqk.nbw.emd"), unpack.path("back.nbw")}, unpack);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("back.nbw: 7 blocks, 50000 bytes"), std::string::npos) << r.out;
  EXPECT_TRUE(readWholeFile(unpack.path("back.nbw")) == plain);
}

TEST(TbcompressTool, Refusals) {
  EngineProcess usage(TBCOMPRESS_PATH, {});
  ToolRun r = runTool({"only-one-name"}, usage);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("usage: tbcompress IN.nbw OUT.nbw.emd"), std::string::npos) << r.err;

  EngineProcess missing(TBCOMPRESS_PATH, {});
  r = runTool({"none.nbw", "none.nbw.emd"}, missing);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tbcompress: cannot open none.nbw"), std::string::npos) << r.err;

  EngineProcess broken(TBCOMPRESS_PATH, {});
  ASSERT_TRUE(broken.writeFile("bad.emd", std::string(200, 'x')));
  r = runTool({"--decompress", "bad.emd", "bad.nbw"}, broken);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tbcompress: bad.emd: error 175106 (read error)"), std::string::npos) << r.err;
}
