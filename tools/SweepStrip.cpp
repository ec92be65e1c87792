/*
 * Lays the frames of a sweep out in a grid under a title, with a label below each.
 * ComposeSweepStrip gets the column count from StripColumns, derives cell and canvas size from it,
 * fills the canvas, then places and labels the cells row by row.
 */
#include "SweepStrip.h"

#include <algorithm>

#include "PixelFont.h"

namespace noxrender {
namespace {

constexpr uint32_t kGap = 8;
constexpr Rgb8 kBackground{24, 24, 27};
constexpr Rgb8 kLabel{235, 235, 235};
constexpr Rgb8 kTitle{255, 214, 140};

void Fill(Image* image, Rgb8 c) {
  for (size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
    image->rgba[i] = c.r;
    image->rgba[i + 1] = c.g;
    image->rgba[i + 2] = c.b;
    image->rgba[i + 3] = 255;
  }
}

// A premultiplied frame over a checkerboard, into the strip at (ox, oy).
void Place(Image* strip, const Image& frame, uint32_t ox, uint32_t oy) {
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const uint8_t* s = frame.pixel(x, y);
      const unsigned bg = ((x / 8) + (y / 8)) % 2 == 0 ? 70 : 48;
      uint8_t* d = strip->pixel(ox + x, oy + y);
      // The colour already carries its alpha, so only the background is weighted; 127 rounds the
      // division. Colour 100 at alpha 128 over 70 gives 100 + 35 = 135. The cap matters when
      // colour exceeds alpha.
      for (int c = 0; c < 3; ++c)
        d[c] = uint8_t(std::min(255u, s[c] + (bg * (255u - s[3]) + 127) / 255));
      d[3] = 255;
    }
  }
}

// The largest text scale (2 or 1) at which `text` fits into `width`.
int ScaleFor(const std::string& text, uint32_t width, int preferred) {
  // Scale 1 is the floor, returned even if the text is still too wide.
  return preferred > 1 && TextWidth(text, preferred) > width ? 1 : preferred;
}

}  // namespace

int StripColumns(int n) {
  if (n <= kMaxStripColumns) return std::max(1, n);
  // Rounds up twice: 13 frames need 3 rows, hence 5 columns, filled 5, 5 and 3.
  const int rows = (n + kMaxStripColumns - 1) / kMaxStripColumns;
  return (n + rows - 1) / rows;
}

Image ComposeSweepStrip(const std::string& title, const std::vector<Image>& frames,
                        const std::vector<std::string>& labels, uint32_t width) {
  if (frames.empty()) return Image();
  const int n = int(frames.size());
  const int cols = StripColumns(n);
  const int rows = (n + cols - 1) / cols;
  uint32_t cellW = frames.front().width, cellH = frames.front().height;
  if (width > 0) {
    // Comparing first keeps the unsigned subtraction from wrapping. Width 1000 with 3 columns
    // leaves 968, so cells are 322 wide and the strip 998: the remainder is dropped.
    cellW = std::max(1u, width > kGap * (cols + 1) ? (width - kGap * (cols + 1)) / cols : 1u);
    cellH =
        std::max(1u, uint32_t((uint64_t(cellW) * frames.front().height + frames.front().width / 2) /
                              std::max(1u, frames.front().width)));
  }
  const int scale = cellH >= 120 ? 2 : 1;
  const uint32_t textH = TextHeight(scale);
  const uint32_t labelH = textH + kGap;
  const uint32_t top = kGap + textH + kGap;
  Image strip(kGap + uint32_t(cols) * (cellW + kGap),
              top + uint32_t(rows) * (cellH + labelH + kGap) - kGap / 2);
  Fill(&strip, kBackground);
  DrawText(&strip, kGap, kGap, title, ScaleFor(title, strip.width - 2 * kGap, scale), kTitle);
  for (int i = 0; i < n; ++i) {
    const uint32_t ox = kGap + uint32_t(i % cols) * (cellW + kGap);
    const uint32_t oy = top + uint32_t(i / cols) * (cellH + labelH + kGap);
    const Image& frame = frames[size_t(i)];
    Place(&strip,
          frame.width == cellW && frame.height == cellH
              ? frame
              : ResamplePremultiplied(frame, cellW, cellH),
          ox, oy);
    const std::string& label = i < int(labels.size()) ? labels[size_t(i)] : std::string();
    const int s = ScaleFor(label, cellW, scale);
    const uint32_t w = TextWidth(label, s);
    // Centres the label; one wider than its cell starts at the cell's left edge, as cellW - w
    // would wrap.
    const long x = long(ox) + (w < cellW ? long(cellW - w) / 2 : 0);
    DrawText(&strip, x, long(oy + cellH + kGap / 2 + (textH - TextHeight(s)) / 2), label, s,
             kLabel);
  }
  return strip;
}

}  // namespace noxrender
