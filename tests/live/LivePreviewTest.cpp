// What nox-live shows is what nox-render renders: the same preset at the same moment,
// shown in the window's preview and rendered as a frame by nox-render, are the same
// pixels (the preview shows the effect at its own size, premultiplied over black).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Image.h"
#include "LiveRun.h"
#include "Png.h"
#include "ToolRun.h"

namespace noxtools {
namespace {

using noxrender::Image;

constexpr uint32_t kW = 320, kH = 180;

// The preview's pixels: at the window's top left, at the effect's own size (a
// 320-pixel-wide effect is neither enlarged nor reduced in a window that holds it).
Image Preview(const Image& shot) {
  Image out(kW, kH);
  for (uint32_t y = 0; y < kH; ++y) std::copy_n(shot.pixel(0, y), kW * 4, out.pixel(0, y));
  return out;
}

// Frame `index` of premultiplied raw output, as the window shows it: colour over
// black, opaque.
Image RawFrameAsShown(const std::string& raw, size_t index) {
  Image out(kW, kH);
  const size_t bytes = size_t(kW) * kH * 4;
  std::copy_n(raw.begin() + std::ptrdiff_t(index * bytes), bytes, out.rgba.begin());
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return out;
}

struct Difference {
  int largest = 0;
  double mean = 0.0;
};

Difference Compare(const Image& a, const Image& b) {
  Difference d;
  double sum = 0.0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      const int diff = std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
      d.largest = std::max(d.largest, diff);
      sum += diff;
    }
  }
  d.mean = sum / double(a.rgba.size() / 4 * 3);
  return d;
}

TEST(LivePreview, ShowsTheFrameNoxRenderRendersForTheSamePresetAndTime) {
  struct Case {
    const char* name;
    const char* preset;
  } cases[] = {
      {"small cells with bright borders", "Size = 0.3\nBorder = 0.9\n"},
      {"large cells, fast re-rolls", "Size = 0.8\nRate = 6\nBorder = 0.4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "look.preset", c.preset);
    // Three frames, then three more: six frames at 60 fps, the last at 5/60 s.
    const ToolResult live =
        RunLive({"--plugin", TesselPluginPath(), "--size", "320x180", "--preset", "look.preset",
                 "--script-frames", "3", "--screenshot", "shot.png"},
                dir.path());
    ASSERT_TRUE(live.exited && live.exitCode == 0) << live.Describe();
    const ToolResult render =
        RunTool({"--plugin", TesselPluginPath(), "--size", "320x180", "--preset", "look.preset",
                 "--frames", "6", "--raw-out", "--premultiplied", "-q"},
                "", dir.path());
    ASSERT_TRUE(render.exited && render.exitCode == 0) << render.Describe();
    ASSERT_EQ(render.out.size(), size_t(kW) * kH * 4 * 6);

    const Image preview = Preview(noxrender::ReadPng(dir / "shot.png"));
    // The same GL driver draws both, so the same commands give the same pixels; one
    // level allows for nothing but rounding in the window's blit.
    const Difference same = Compare(preview, RawFrameAsShown(render.out, 5));
    EXPECT_LE(same.largest, 1);
    EXPECT_LT(same.mean, 0.05);
    // The comparison sees a frame's difference: the frame before is another picture.
    const Difference before = Compare(preview, RawFrameAsShown(render.out, 4));
    EXPECT_GT(before.mean, 1.0);
  }
}

}  // namespace
}  // namespace noxtools
