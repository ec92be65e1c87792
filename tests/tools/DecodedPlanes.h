// The first picture of a video file as its codec stores it, decoded with FFmpeg's
// libraries directly (not through the tools' reader): the Y, Cb and Cr planes before
// any conversion to RGB, so a test can check what was written on its own terms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace noxtools {

struct DecodedPlanes {
  int width = 0, height = 0;
  int chromaWidth = 0, chromaHeight = 0;  // after the format's subsampling
  int bits = 8;                           // per sample
  std::string pixelFormat;                // "yuv420p", "yuva444p10le" ...
  std::vector<uint16_t> plane[3];         // Y, Cb, Cr, row by row, no padding
  // What the file tells a player about the numbers: FFmpeg's names of its matrix and
  // range ("smpte170m", "tv"), "unknown" where it says nothing.
  std::string matrix;
  std::string range;
};

// Throws std::runtime_error when the file holds no video that decodes.
DecodedPlanes DecodeFirstPicture(const std::string& path);

// Mean of a plane over all its samples, on the 8-bit scale whatever the depth.
double MeanOn8Bits(const DecodedPlanes& planes, int which);
// The largest distance of any sample of a plane from `value` (8-bit scale).
double MaxDeviationOn8Bits(const DecodedPlanes& planes, int which, double value);

}  // namespace noxtools
