// How wide a sweep strip grows: frames wrap onto rows within a width limit, as laid
// out and as nox-render writes sweep.png.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngFiles.h"
#include "SweepStrip.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

// Checks how sweep frames are arranged in rows, first as numbers from LayOutStrip and then in real
// images. The layout picks columns, rows and cell size from the frame count, the frame size and a
// width limit; ComposeSweepStrip has to produce an image of that width, and nox-render has to
// respect the limit given by --strip-width. Widths follow 8 + columns * (cell width + 8), so three
// frames of 400 need 1232 pixels and wrap when the limit is 1231. Only a frame that does not fit
// alone is scaled: with a limit of 1000 the cell is 1000 - 16 = 984 wide, and 1080 * 984 / 1920 =
// 553.5 rounds to a height of 554.
TEST(SweepStripLayout, FramesWrapWithinTheWidthLimit) {
  struct Case {
    const char* name;
    int frames;
    uint32_t frameWidth, frameHeight, maxWidth;
    int columns, rows;
    uint32_t cellWidth, cellHeight, width;
  };
  const Case cases[] = {
      {"no limit keeps six to a row", 12, 640, 360, 0, 6, 2, 640, 360, 3896},
      {"small frames fit one row", 5, 320, 180, 1920, 5, 1, 320, 180, 1648},
      {"five HD frames wrap to a column", 5, 1280, 720, 1920, 1, 5, 1280, 720, 1296},
      {"five 640 frames wrap two a row", 5, 640, 360, 1920, 2, 3, 640, 360, 1304},
      {"twelve 640 frames in rows of two", 12, 640, 360, 1920, 2, 6, 640, 360, 1304},
      {"rows as even as the limit allows", 7, 400, 300, 1920, 4, 2, 400, 300, 1640},
      {"exactly as wide as the limit", 3, 400, 300, 1232, 3, 1, 400, 300, 1232},
      {"one pixel short of the limit", 3, 400, 300, 1231, 2, 2, 400, 300, 824},
      {"one frame wider than the limit is scaled", 3, 1920, 1080, 1000, 1, 3, 984, 554, 1000},
      {"a portrait frame taller than wide", 2, 1080, 1920, 800, 1, 2, 784, 1394, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const noxrender::StripLayout l =
        noxrender::LayOutStrip(c.frames, c.frameWidth, c.frameHeight, c.maxWidth);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.cellWidth, c.cellWidth);
    EXPECT_EQ(l.cellHeight, c.cellHeight);
    EXPECT_EQ(l.width, c.width);
    // A limit of 0 means no limit, so there is nothing to compare the width with.
    if (c.maxWidth > 0) {
      EXPECT_LE(l.width, c.maxWidth);
    }
  }
}

TEST(SweepStripLayout, TheWrittenStripHasTheLaidOutSize) {
  const std::vector<noxrender::Image> frames(3, noxrender::Image(500, 200));
  const noxrender::Image strip =
      noxrender::ComposeSweepStrip("Mode", frames, {"a", "b", "c"}, 1100);
  const noxrender::StripLayout l = noxrender::LayOutStrip(3, 500, 200, 1100);
  // Three frames would need 8 + 3 * 508 = 1532 pixels, two need 1024, so the limit of 1100 forces
  // a second row.
  EXPECT_EQ(l.columns, 2);
  EXPECT_EQ(strip.width, l.width);
  // Two rows of frames with their labels: taller than two frames.
  EXPECT_GT(strip.height, 2 * 200u);
}

TEST(SweepStripRender, SweepPngStaysWithinTheStripWidth) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    uint32_t width;       // of sweep.png
    uint32_t frameWidth;  // of each frame_NNNN.png, never scaled
  };
  // Three frames of 800 pixels: 2432 side by side.
  const Case cases[] = {
      {"default limit: two a row", {}, 8 + 2 * 808, 800},
      {"a wider limit: one row", {"--strip-width", "2432"}, 2432, 800},
      {"a narrow limit: one a row", {"--strip-width", "900"}, 816, 800},
      {"narrower than a frame: scaled down", {"--strip-width", "400"}, 400, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args = {"--plugin", ProbePluginPath(), "-q",     "--size",
                                     "800x100",  "--frames",        "1",      "--sweep",
                                     "Mode",     "--out",           dir / "o"};
    // The extra options come last, and the first case adds none, so it exercises the built-in
    // limit: two frames, 1624 pixels, must fit and three, 2432, must not.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolResult r = RunTool(args);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    const DecodedPng strip = DecodePng(dir / "o/sweep.png");
    ASSERT_TRUE(strip.ok);
    EXPECT_EQ(strip.width, c.width);
    // The limit applies to the strip alone. Even when the strip is 400 wide and its cells are
    // scaled down, the separate frame files keep the full 800 pixels.
    EXPECT_EQ(DecodePng(dir / "o/frame_0000.png").width, c.frameWidth);
  }
}

}  // namespace
}  // namespace noxtools
