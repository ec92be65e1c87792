// A grid of evenly sampled, reduced frames on one opaque picture, so a person sees a
// whole render at a glance. Transparent parts show over a grey checkerboard, and
// every cell carries its frame number.
#pragma once

#include <cstdint>
#include <vector>

#include "Image.h"
#include "Options.h"

namespace noxrender {

class ContactSheet {
 public:
  // maxCells: frames on the sheet (at least 1); totalFrames: the render's frame count,
  // or -1 if it is not known in advance; sheetWidth 0: automatic.
  ContactSheet(int maxCells, int64_t totalFrames, Size frameSize, uint32_t sheetWidth);

  // Whether the frame of this index should be handed to Add.
  bool Wants(int64_t index) const;
  // A frame in premultiplied RGBA, top row first, at the frame size.
  void Add(int64_t index, const Image& premultiplied);
  // The finished sheet: straight RGBA, fully opaque. Empty if no frame was added.
  Image Compose() const;

  // The columns used for a number of cells.
  static int ColumnsFor(int cells);

 private:
  struct Cell {
    int64_t index;
    Image thumb;  // premultiplied
  };

  int maxCells_;
  int64_t total_;
  Size cellSize_;
  std::vector<int64_t> wanted_;  // known total: the indices to keep
  int64_t stride_ = 1;           // unknown total: keep every stride-th frame
  std::vector<Cell> cells_;
};

}  // namespace noxrender
