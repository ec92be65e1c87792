/*
 * Reads and writes PNG files through libpng, with the row data kept just as the file stores it.
 * DecodePng and EncodePng own the FILE and the C++ containers, while ReadRaw and WriteRaw hold the
 * libpng calls and the jump points. The two sides exchange plain structs of pointers, because a
 * longjmp must not skip a destructor. Failures come back as false or as ok == false, not as
 * exceptions.
 */
#include "PngFiles.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace noxtools {
namespace {

// libpng leaves by longjmp on errors; the functions that set the jump point hold no
// object with a destructor, and everything they produce lives in this plain struct.
struct RawPng {
  png_uint_32 width;
  png_uint_32 height;
  int colourType;
  int bitDepth;
  // Bytes per stored row, which for bit depths below 8 is not width times channels.
  size_t stride;
  png_bytep pixels;
  png_bytepp rows;
};

// The two buffers are malloc'ed into *raw and stay there on success and on failure alike; the
// caller frees them. They live outside this function's locals, so they are still reachable after a
// longjmp.
bool ReadRaw(FILE* file, RawPng* raw) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // setjmp returns 0 on the first pass. A libpng error later in this function lands here again
  // with a nonzero value, and the structs are released before giving up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  raw->width = png_get_image_width(png, info);
  raw->height = png_get_image_height(png, info);
  raw->colourType = png_get_color_type(png, info);
  raw->bitDepth = png_get_bit_depth(png, info);
  raw->stride = png_get_rowbytes(png, info);
  // The extra byte keeps the request above zero, so a null pointer can only mean that memory ran
  // out.
  raw->pixels = static_cast<png_bytep>(std::malloc(raw->stride * raw->height + 1));
  raw->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * (raw->height + 1)));
  // png_error does not return: it jumps to the setjmp branch above, which cleans up and returns
  // false.
  if (raw->pixels == nullptr || raw->rows == nullptr) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < raw->height; ++y) raw->rows[y] = raw->pixels + y * raw->stride;
  png_read_image(png, raw->rows);
  // Reads on to the end of the file, so errors after the pixel data also make the decode fail.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Borrowed pointers only; the vectors in EncodePng own the memory and have to outlive WriteRaw.
struct WriteJob {
  png_uint_32 width;
  png_uint_32 height;
  int colourType;
  int bitDepth;
  png_bytepp rows;
  png_colorp palette;
  int paletteSize;
  png_bytep paletteAlpha;
  int paletteAlphaSize;
};

bool WriteRaw(FILE* file, const WriteJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, job->width, job->height, job->bitDepth, job->colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette and its alpha have to be set before png_write_info, which writes those chunks
  // ahead of the pixels.
  if (job->paletteSize > 0) png_set_PLTE(png, info, job->palette, job->paletteSize);
  if (job->paletteAlphaSize > 0) {
    png_set_tRNS(png, info, job->paletteAlpha, job->paletteAlphaSize, nullptr);
  }
  png_write_info(png, info);
  png_write_image(png, job->rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

DecodedPng DecodePng(const std::string& path) {
  DecodedPng out;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return out;
  // Zeroed so that the free calls below get null pointers, which free ignores, if ReadRaw gives up
  // before allocating.
  RawPng raw{};
  const bool ok = ReadRaw(file, &raw);
  std::fclose(file);
  if (ok) {
    out.ok = true;
    out.width = raw.width;
    out.height = raw.height;
    out.colourType = raw.colourType;
    out.bitDepth = raw.bitDepth;
    out.bytes.assign(raw.pixels, raw.pixels + raw.stride * raw.height);
  }
  std::free(raw.pixels);
  std::free(raw.rows);
  return out;
}

bool EncodePng(const std::string& path, uint32_t width, uint32_t height, int colourType,
               int bitDepth, const std::vector<uint8_t>& samples,
               const std::vector<uint8_t>& palette, const std::vector<uint8_t>& paletteAlpha) {
  if (height == 0 || samples.empty()) return false;
  std::vector<uint8_t> data = samples;
  // The row length comes from the data and not from width and bit depth, so samples must hold
  // height equal rows. One 16-bit RGB pixel, for example, is a row of 6 bytes.
  const size_t stride = data.size() / height;
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = data.data() + y * stride;
  std::vector<png_color> colours(palette.size() / 3);
  for (size_t i = 0; i < colours.size(); ++i) {
    colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  }
  std::vector<uint8_t> alpha = paletteAlpha;
  WriteJob job{width,
               height,
               colourType,
               bitDepth,
               rows.data(),
               colours.empty() ? nullptr : colours.data(),
               int(colours.size()),
               alpha.empty() ? nullptr : alpha.data(),
               int(alpha.size())};
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = WriteRaw(file, &job);
  // fclose comes first so that && cannot skip it after a failed write. Its own result counts too,
  // since buffered bytes may only reach the disk here.
  return std::fclose(file) == 0 && ok;
}

bool WriteRGBA(const std::string& path, uint32_t width, uint32_t height,
               const std::vector<uint8_t>& rgba) {
  return EncodePng(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba);
}

}  // namespace noxtools
