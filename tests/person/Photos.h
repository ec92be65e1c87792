#pragma once
#include <string>
#include <vector>

// Pictures of people from Debian's python3-skimage, read where the package puts them
// (scripts/setup.sh installs it; they are never copied into the repository).
struct Photo {
  int width = 0, height = 0;
  std::vector<float> rgb;  // 0 to 1, rows top first
  bool Loaded() const { return width > 0; }
};

std::string SkimageDataPath(const std::string& name);
Photo LoadPhoto(const std::string& path);

// The square [x0, x0 + size) x [y0, y0 + size) of a photo resampled to side x side at
// pixel centres (bilinear, black outside the photo), as the network's input.
std::vector<float> SquareCrop(const Photo& photo, float x0, float y0, float size, int side = 256);

// A clip frame of width x height, RGBA in GL row order (bottom row first): a grey stage
// with the photo scaled to a side x side square whose lower-left corner is at (x, y) in
// clip pixels (y up); parts of the square outside the clip are cut off.
std::vector<float> PhotoOnStage(const Photo& photo, int width, int height, int side, int x, int y);

// A constant picture, side x side.
std::vector<float> ConstantPicture(float r, float g, float b, int side = 256);
