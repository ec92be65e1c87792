// The picture a sweep leaves: its frames side by side (at most six to a row, and no
// wider than a screen unless asked), the value under each, the parameter's name
// above. Opaque; transparency shows over a grey checkerboard as on the contact sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Image.h"

namespace noxrender {

constexpr int kMaxStripColumns = 6;

// How a strip of frames is laid out within a width limit.
struct StripLayout {
  int columns = 1;
  int rows = 1;
  uint32_t cellWidth = 0;  // each frame as placed
  uint32_t cellHeight = 0;
  uint32_t width = 0;  // of the whole strip
};

// Frames keep their size and wrap onto more rows until the strip fits `maxWidth`;
// only a single frame wider than the limit is scaled down to fit it. `maxWidth` 0:
// no limit.
StripLayout LayOutStrip(int n, uint32_t frameWidth, uint32_t frameHeight, uint32_t maxWidth);

// `frames` are premultiplied, top row first, all of one size, one per label; laid
// out by LayOutStrip. Returns straight RGBA.
Image ComposeSweepStrip(const std::string& title, const std::vector<Image>& frames,
                        const std::vector<std::string>& labels, uint32_t maxWidth);

// Columns of a strip of n frames: all of them up to `most` (six unless a width
// limit allows fewer), else rows of equal length as far as possible (12 -> 6, 8 -> 4).
int StripColumns(int n, int most = kMaxStripColumns);

}  // namespace noxrender
