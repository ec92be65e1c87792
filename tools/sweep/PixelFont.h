// A 5x7 pixel font for the labels nox-render writes into its pictures (values under
// the frames of a sweep). Built in, so a label looks the same on every machine and
// the pictures stay reproducible byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "Image.h"

namespace noxrender {

struct Rgb8 {
  uint8_t r, g, b;
};

// Width and height in pixels of a line of text at the given scale (each glyph takes
// 6 units across: 5 of glyph and 1 of spacing; 7 units high). Characters outside
// printable ASCII are drawn as a small box.
uint32_t TextWidth(const std::string& text, int scale);
uint32_t TextHeight(int scale);

// Draws one line of text with its top-left corner at (x, y), clipped to the image.
// Only the glyph pixels are written (opaque); the background is left as it was.
void DrawText(Image* image, long x, long y, const std::string& text, int scale, Rgb8 colour);

}  // namespace noxrender
