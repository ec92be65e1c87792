/*
 * Decodes PNG files into float RGB and builds the test pictures from them in memory, with no GL
 * calls. LoadPhoto's result feeds SquareCrop, which blends neighbouring pixels into a
 * three-channel square, and PhotoOnStage, which picks single pixels into an RGBA frame and flips
 * the rows.
 */
#include "Photos.h"

#include <png.h>

#include <cmath>

std::string SkimageDataPath(const std::string& name) {
  return "/usr/lib/python3/dist-packages/skimage/data/" + name;
}

Photo LoadPhoto(const std::string& path) {
  Photo photo;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return photo;
  // Must come before PNG_IMAGE_SIZE, which depends on it; libpng then delivers three bytes per
  // pixel even from a grey file.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return photo;
  // Set only after a full decode, so a failed read leaves width 0 and Loaded() false.
  photo.width = int(image.width);
  photo.height = int(image.height);
  photo.rgb.resize(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) photo.rgb[i] = bytes[i] / 255.0f;
  return photo;
}

std::vector<float> SquareCrop(const Photo& photo, float x0, float y0, float size, int side) {
  std::vector<float> out(size_t(side) * side * 3, 0.0f);
  const float step = size / side;
  const auto at = [&](int x, int y, int c) {
    if (x < 0 || y < 0 || x >= photo.width || y >= photo.height) return 0.0f;
    return photo.rgb[(size_t(y) * photo.width + x) * 3 + c];
  };
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      // With x0 = -128, size 768 and side 256 the step is 3, and i = 0 samples at -127.
      const float sx = x0 + (i + 0.5f) * step - 0.5f, sy = y0 + (j + 0.5f) * step - 0.5f;
      // A cast alone would round negative positions towards zero and make fx negative.
      const int ix = int(std::floor(sx)), iy = int(std::floor(sy));
      const float fx = sx - ix, fy = sy - iy;
      for (int c = 0; c < 3; ++c) {
        const float top = at(ix, iy, c) * (1 - fx) + at(ix + 1, iy, c) * fx;
        const float bottom = at(ix, iy + 1, c) * (1 - fx) + at(ix + 1, iy + 1, c) * fx;
        out[(size_t(j) * side + i) * 3 + c] = top * (1 - fy) + bottom * fy;
      }
    }
  return out;
}

std::vector<float> ConstantPicture(float r, float g, float b, int side) {
  std::vector<float> out(size_t(side) * side * 3);
  for (size_t i = 0; i < out.size(); i += 3) {
    out[i] = r;
    out[i + 1] = g;
    out[i + 2] = b;
  }
  return out;
}

std::vector<float> PhotoOnStage(const Photo& photo, int width, int height, int side, int x, int y) {
  std::vector<float> rgba(size_t(width) * height * 4);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      float* p = &rgba[(size_t(j) * width + i) * 4];
      p[0] = p[1] = p[2] = 0.45f;
      p[3] = 1.0f;
      const int u = i - x, v = j - y;
      // With x = -1000 and side 300, u is at least 1000 everywhere, leaving the bare stage.
      if (u < 0 || v < 0 || u >= side || v >= side) continue;
      // Photo rows are top first; the clip's bottom first.
      const int px = u * photo.width / side, py = (side - 1 - v) * photo.height / side;
      for (int c = 0; c < 3; ++c) p[c] = photo.rgb[(size_t(py) * photo.width + px) * 3 + c];
    }
  return rgba;
}
