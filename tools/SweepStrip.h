// The picture a sweep leaves: its frames side by side (at most six to a row), the
// value under each, the parameter's name above. Opaque; transparency shows over a
// grey checkerboard as on the contact sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Image.h"

namespace noxrender {

constexpr int kMaxStripColumns = 6;

// `frames` are premultiplied, top row first, all of one size, one per label.
// `width` 0 keeps the frames at their size; otherwise they are resampled so the
// strip is that wide. Returns straight RGBA.
Image ComposeSweepStrip(const std::string& title, const std::vector<Image>& frames,
                        const std::vector<std::string>& labels, uint32_t width);

// Columns of a strip of n frames: all of them up to six, else rows of equal length
// as far as possible (12 -> 6, 8 -> 4).
int StripColumns(int n);

}  // namespace noxrender
