/*
 * Draws the finished pictures of a sweep onto one opaque sheet, with a title above and a label
 * under each. ComposeSweepStrip gets the grid and cell size from LayOutStrip, sizes the sheet from
 * them, and fills it before placing frames and text, since the fill would wipe out what was
 * already drawn. LayOutStrip turns the width limit into a largest column count and leaves the even
 * spread over rows to StripColumns.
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
      // The colour is already multiplied by alpha, so only the background is weighted: 100 at
      // alpha 155 over 70 gives 100 + 27 = 127. The min holds back a colour that exceeds its
      // alpha.
      for (int c = 0; c < 3; ++c)
        d[c] = uint8_t(std::min(255u, s[c] + (bg * (255u - s[3]) + 127) / 255));
      d[3] = 255;
    }
  }
}

// The largest text scale (2 or 1) at which `text` fits into `width`.
int ScaleFor(const std::string& text, uint32_t width, int preferred) {
  return preferred > 1 && TextWidth(text, preferred) > width ? 1 : preferred;
}

}  // namespace

int StripColumns(int n, int most) {
  most = std::max(1, most);
  if (n <= most) return std::max(1, n);
  // Rows are counted first and the frames then spread over them: 13 frames with 6 at most need 3
  // rows, so 5 columns, filled 5, 5 and 3.
  const int rows = (n + most - 1) / most;
  return (n + rows - 1) / rows;
}

StripLayout LayOutStrip(int n, uint32_t frameWidth, uint32_t frameHeight, uint32_t maxWidth) {
  StripLayout layout;
  layout.cellWidth = std::max(1u, frameWidth);
  layout.cellHeight = std::max(1u, frameHeight);
  int most = kMaxStripColumns;
  if (maxWidth > 0) {
    // One gap is the left margin and each cell brings its own on the right: a limit of 1000 with
    // frames 320 wide leaves 992, and 992 / 328 allows 3 columns.
    const uint64_t room = maxWidth > kGap ? maxWidth - kGap : 0;
    most = int(std::min<uint64_t>(uint64_t(most), room / (uint64_t(layout.cellWidth) + kGap)));
    if (most < 1) {
      // One frame alone is too wide: it is scaled down to the limit.
      most = 1;
      const uint32_t fitted = maxWidth > 2 * kGap ? maxWidth - 2 * kGap : 1u;
      // The height comes before the new width is stored, as it needs the unscaled one: 1920x1080
      // under a limit of 500 becomes 484x272.
      layout.cellHeight =
          std::max(1u, uint32_t((uint64_t(fitted) * layout.cellHeight + layout.cellWidth / 2) /
                                layout.cellWidth));
      layout.cellWidth = fitted;
    }
  }
  layout.columns = StripColumns(n, most);
  layout.rows = (std::max(1, n) + layout.columns - 1) / layout.columns;
  layout.width = kGap + uint32_t(layout.columns) * (layout.cellWidth + kGap);
  return layout;
}

Image ComposeSweepStrip(const std::string& title, const std::vector<Image>& frames,
                        const std::vector<std::string>& labels, uint32_t maxWidth) {
  if (frames.empty()) return Image();
  const int n = int(frames.size());
  const StripLayout layout = LayOutStrip(n, frames.front().width, frames.front().height, maxWidth);
  const int cols = layout.columns;
  const int rows = layout.rows;
  const uint32_t cellW = layout.cellWidth, cellH = layout.cellHeight;
  const int scale = cellH >= 120 ? 2 : 1;
  const uint32_t textH = TextHeight(scale);
  const uint32_t labelH = textH + kGap;
  const uint32_t top = kGap + textH + kGap;
  // Half a gap is taken off the height so that the last label has exactly one gap beneath it.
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
    // A label wider than its cell starts at the cell's left edge; the test also keeps the unsigned
    // subtraction from wrapping.
    const long x = long(ox) + (w < cellW ? long(cellW - w) / 2 : 0);
    // A label that fell back to the small scale is centred in the height of the larger one.
    DrawText(&strip, x, long(oy + cellH + kGap / 2 + (textH - TextHeight(s)) / 2), label, s,
             kLabel);
  }
  return strip;
}

}  // namespace noxrender
