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

// A constant picture, side x side.
std::vector<float> ConstantPicture(float r, float g, float b, int side = 256);
