/*
 * Samples frames from a render and lays them out as numbered thumbnails on one sheet. The
 * constructor fixes the thumbnail size and, for a known length, the frame numbers to keep; Wants
 * consults that list, or a stride when the length is unknown. Add shrinks an accepted frame and
 * stores only the small copy. Compose reads the stored cells without changing them, picks an even
 * spread and blends it over a checkerboard.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace noxrender {
namespace {

constexpr uint32_t kGap = 8;
constexpr uint32_t kMaxAutoWidth = 1280;

// 3x5 digits, one row per entry, most significant bit on the left.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// Clips to the image, so a label wider than its thumbnail can reach the sheet's edge without
// writing outside the pixels.
void FillRect(Image* image, long x0, long y0, long w, long h, uint8_t r, uint8_t g, uint8_t b) {
  for (long y = std::max(0L, y0); y < std::min(long(image->height), y0 + h); ++y) {
    for (long x = std::max(0L, x0); x < std::min(long(image->width), x0 + w); ++x) {
      uint8_t* p = image->pixel(uint32_t(x), uint32_t(y));
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 255;
    }
  }
}

void DrawNumber(Image* image, long x, long y, int64_t number, int scale) {
  const std::string text = std::to_string(number);
  // A digit takes four units, three columns and a blank one, and one more unit pads the left side.
  // Three digits at scale 2 give 3 * 8 + 2 = 26 pixels. The number must not be negative, since
  // each character indexes the digit table.
  const long w = long(text.size()) * 4 * scale + scale;
  FillRect(image, x, y, w, 7 * scale, 0, 0, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    const int digit = text[i] - '0';
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        // Shifting 4 right tests the bits from left to right: a row value of 6 (binary 110) lights
        // columns 0 and 1.
        if (kDigits[digit][row] & (4 >> col)) {
          FillRect(image, x + scale + long(i) * 4 * scale + col * scale, y + scale + row * scale,
                   scale, scale, 255, 255, 255);
        }
      }
    }
  }
}

}  // namespace

int ContactSheet::ColumnsFor(int cells) {
  if (cells <= 3) return std::max(1, cells);
  if (cells == 4) return 2;
  if (cells <= 9) return 3;
  return 4;
}

ContactSheet::ContactSheet(int maxCells, int64_t totalFrames, Size frameSize, uint32_t sheetWidth)
    : maxCells_(std::max(1, maxCells)), total_(totalFrames) {
  int cells = maxCells_;
  if (total_ >= 0) {
    cells = int(std::min<int64_t>(maxCells_, std::max<int64_t>(1, total_)));
    for (int k = 0; k < cells; ++k) {
      // First and last frame are both included: 4 cells over 10 frames give 0, 3, 6 and 9. One
      // cell is handled apart because the divisor would be zero. The list comes out ascending,
      // which the binary search in Wants relies on.
      const int64_t index =
          cells == 1 ? 0
                     : int64_t(std::llround(double(k) * double(total_ - 1) / double(cells - 1)));
      if (wanted_.empty() || wanted_.back() != index) wanted_.push_back(index);
    }
  }
  const int cols = ColumnsFor(cells);
  const uint32_t width = sheetWidth > 0 ? sheetWidth : kMaxAutoWidth;
  // The comparison comes first because the subtraction is unsigned and would wrap on a very narrow
  // sheet. With 1280 pixels and 2 columns the cell is (1280 - 24) / 2 = 628 wide.
  uint32_t cellW = width > kGap * (cols + 1) ? (width - kGap * (cols + 1)) / cols : 1;
  // An automatic sheet never enlarges frames; a requested width is met exactly.
  if (sheetWidth == 0) cellW = std::min(cellW, frameSize.width);
  cellW = std::max(1u, cellW);
  const uint32_t cellH = std::max<uint32_t>(
      1, uint32_t(std::lround(double(cellW) * frameSize.height / std::max(1u, frameSize.width))));
  cellSize_ = {cellW, cellH};
}

bool ContactSheet::Wants(int64_t index) const {
  if (total_ >= 0) return std::binary_search(wanted_.begin(), wanted_.end(), index);
  return index % stride_ == 0;
}

void ContactSheet::Add(int64_t index, const Image& premultiplied) {
  if (!Wants(index)) return;
  cells_.push_back(
      {index, ResamplePremultiplied(premultiplied, cellSize_.width, cellSize_.height)});
  if (total_ < 0 && int(cells_.size()) > 2 * maxCells_) {
    // Unknown length: thin out to every other kept frame and keep half as many from
    // now on, so memory stays bounded however long the stream runs.
    std::vector<Cell> kept;
    // With maxCells_ 4, frames 0 to 8 make nine cells, one over the limit of 8; the stride becomes
    // 2 and 0, 2, 4, 6, 8 remain. Wants uses the new stride from then on, so the spacing stays
    // even.
    stride_ *= 2;
    for (Cell& c : cells_) {
      if (c.index % stride_ == 0) kept.push_back(std::move(c));
    }
    cells_ = std::move(kept);
  }
}

Image ContactSheet::Compose() const {
  if (cells_.empty()) return Image();
  std::vector<const Cell*> chosen;
  const int n = int(std::min<size_t>(size_t(maxCells_), cells_.size()));
  for (int k = 0; k < n; ++k) {
    // An unknown length can leave up to twice maxCells_ cells stored, so they are sampled once
    // more: five cells with a limit of 4 give positions 0, 1, 3 and 4.
    const size_t i = n == 1 ? 0 : size_t(std::llround(double(k) * (cells_.size() - 1) / (n - 1)));
    if (chosen.empty() || chosen.back() != &cells_[i]) chosen.push_back(&cells_[i]);
  }
  const int cols = ColumnsFor(int(chosen.size()));
  const int rows = (int(chosen.size()) + cols - 1) / cols;
  const uint32_t w = kGap + uint32_t(cols) * (cellSize_.width + kGap);
  const uint32_t h = kGap + uint32_t(rows) * (cellSize_.height + kGap);
  Image sheet(w, h);
  FillRect(&sheet, 0, 0, w, h, 24, 24, 27);
  const int scale = cellSize_.height >= 120 ? 2 : 1;
  for (size_t i = 0; i < chosen.size(); ++i) {
    const long ox = long(kGap + (i % cols) * (cellSize_.width + kGap));
    const long oy = long(kGap + (i / cols) * (cellSize_.height + kGap));
    const Image& thumb = chosen[i]->thumb;
    for (uint32_t y = 0; y < thumb.height; ++y) {
      for (uint32_t x = 0; x < thumb.width; ++x) {
        const uint8_t* s = thumb.pixel(x, y);
        const bool light = ((x / 8) + (y / 8)) % 2 == 0;
        const unsigned bg = light ? 70 : 48;
        uint8_t* d = sheet.pixel(uint32_t(ox + x), uint32_t(oy + y));
        // The colour is already multiplied by alpha, so only the background is weighted, and 127
        // rounds the division. A value of 100 at alpha 128 over 70 gives 100 + 35 = 135.
        for (int c = 0; c < 3; ++c)
          d[c] = uint8_t(std::min(255u, s[c] + (bg * (255u - s[3]) + 127) / 255));
        d[3] = 255;
      }
    }
    // Drawn after the thumbnail, whose pixels would otherwise cover the label.
    DrawNumber(&sheet, ox, oy, chosen[i]->index, scale);
  }
  return sheet;
}

}  // namespace noxrender
