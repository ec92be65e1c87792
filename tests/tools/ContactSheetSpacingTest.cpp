// The contact sheet's frames are evenly spaced over the frames rendered, first and
// last included, whether the input's length was known ahead or not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PngFiles.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

constexpr uint32_t kW = 64, kH = 32;
constexpr uint32_t kGap = 8;  // around and between the sheet's cells

uint8_t Grey(int frame) { return uint8_t(20 + 2 * frame); }

// Raw frames on standard input, a length only the end of the stream tells; frame i
// is grey 20 + 2 i.
std::string RawFrames(int frames) {
  std::string bytes;
  for (int i = 0; i < frames; ++i) {
    for (uint32_t p = 0; p < kW * kH; ++p)
      bytes += {char(Grey(i)), char(Grey(i)), char(Grey(i)), char(255)};
  }
  return bytes;
}

// The frames on a sheet, read from the grey at each cell's lower right (away from
// its frame number), left to right and top to bottom.
std::vector<int> FramesOnSheet(const std::string& path, int cells) {
  const DecodedPng sheet = DecodePng(path);
  EXPECT_TRUE(sheet.ok);
  const int channels = sheet.colourType == 2 ? 3 : 4;
  const int columns = cells <= 3 ? cells : cells == 4 ? 2 : cells <= 9 ? 3 : 4;
  std::vector<int> frames;
  for (int i = 0; i < cells; ++i) {
    const uint32_t x = kGap + uint32_t(i % columns) * (kW + kGap) + kW - 4;
    const uint32_t y = kGap + uint32_t(i / columns) * (kH + kGap) + kH - 4;
    if (y >= sheet.height) break;
    const int grey = sheet.bytes[(size_t(y) * sheet.width + x) * size_t(channels)];
    frames.push_back(int(std::lround((grey - 20) / 2.0)));
  }
  return frames;
}

TEST(ContactSheetSpacing, FramesAreEvenlySpacedOverTheRender) {
  struct Case {
    const char* name;
    int frames;
    int cells;
  } cases[] = {
      {"12 of 100", 100, 12},
      {"8 of 40", 40, 8},
      {"5 of 7", 7, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ToolResult r = RunTool({"--plugin", ProbePluginPath(), "--raw-in", "64x32",
                                  "--sheet-frames", std::to_string(c.cells), "--out", "out", "-q"},
                                 RawFrames(c.frames), dir.path());
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.Describe();
    std::vector<int> expected;
    for (int k = 0; k < c.cells; ++k) {
      expected.push_back(int(std::llround(double(k) * (c.frames - 1) / (c.cells - 1))));
    }
    EXPECT_EQ(FramesOnSheet(dir / "out/contact_sheet.png", c.cells), expected);
  }
}

}  // namespace
}  // namespace noxtools
