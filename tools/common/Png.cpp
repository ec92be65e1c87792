/*
 * Reads, writes and recognises PNG files through libpng. ReadPng and PngHasRenderMarker open the
 * file and check its 8-byte signature, then pass it on to DecodePng or ReadMarker, which carry on
 * from the ninth byte; WritePng passes its file to EncodePng. The inner functions own the libpng
 * structures and answer with a code or a bool, while the outer ones own the FILE. ToolError is
 * thrown only by the outer functions, once libpng has been left, so exceptions and longjmp do not
 * mix.
 */
#include "Png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ToolError.h"

namespace noxrender {
namespace {

// libpng reports errors by longjmp. Everything that has to survive the jump lives in
// this plain struct owned by the caller, so no C++ object is skipped by it.
struct PngJob {
  char message[256];
  // When reading, DecodePng allocates pixels and rows with malloc and ReadPng frees them, also
  // after a failure. When writing, rows is borrowed from a vector in WritePng and pixels stays
  // null.
  png_bytep pixels;
  png_bytepp rows;
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int colourType;
};

// Must not return, because libpng cannot continue after an error. The text is copied into the job
// first, cut to 255 characters, so that it outlives the png structure.
void OnPngError(png_structp png, png_const_charp text) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", text ? text : "unknown libpng error");
  longjmp(png_jmpbuf(png), 1);
}

void OnPngWarning(png_structp, png_const_charp) {
  // Warnings (an odd chunk, a bad gamma value) do not stop a picture from loading.
}

const char* ColourTypeName(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
      return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "grey with alpha";
    case PNG_COLOR_TYPE_PALETTE:
      return "palette";
    case PNG_COLOR_TYPE_RGB:
      return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return "RGBA";
    default:
      return "unknown colour type";
  }
}

// 0: done; 1: libpng error (message in job); 2: unsupported layout (job fields say
// which); 3: too large; 4: out of memory.
int DecodePng(FILE* file, PngJob* job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
  if (png == nullptr) return 4;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 4;
  }
  // An error in the calls below lands here. png and info were set before this point and are not
  // reassigned afterwards, so their values still hold after the jump; buffers already in job are
  // left for the caller.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
  }
  // Set before the header is read, so an oversized picture fails before any pixel buffer is
  // allocated.
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_get_IHDR(png, info, &job->width, &job->height, &job->bitDepth, &job->colourType, nullptr,
               nullptr, nullptr);
  const int type = job->colourType;
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && job->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  // Decides where alpha comes from: a tRNS chunk, the file's own channel, or the constant 0xFF
  // added below. A 4-bit grey picture with tRNS becomes grey plus alpha and then RGBA, so it must
  // not get the filler as well.
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (hasTrns) png_set_tRNS_to_alpha(png);
  if (job->bitDepth == 16) png_set_scale_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(type & PNG_COLOR_MASK_ALPHA) && !hasTrns) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Makes libpng report the layout after the conversions. The check that follows depends on this:
  // rows are placed width * 4 bytes apart, and a longer row would run into the next one or past
  // the buffer.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(job->width) * 4 || png_get_channels(png, info) != 4 ||
      png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 2;
  }
  const size_t stride = size_t(job->width) * 4;
  // At the largest accepted size this is 65536 * 16384 bytes, exactly 1 GiB.
  job->pixels = static_cast<png_bytep>(std::malloc(stride * job->height));
  job->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * job->height));
  if (job->pixels == nullptr || job->rows == nullptr) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 4;
  }
  for (png_uint_32 y = 0; y < job->height; ++y) job->rows[y] = job->pixels + y * stride;
  png_read_image(png, job->rows);
  // Reads on to the end of the file, so a libpng error after the last row still fails the whole
  // decode.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return 0;
}

int EncodePng(FILE* file, PngJob* job, bool withAlpha, int compression) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
  if (png == nullptr) return 4;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return 4;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 1;
  }
  png_init_io(png, file);
  png_set_compression_level(png, compression);
  png_set_IHDR(png, info, job->width, job->height, 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Marks the file as ours, so a later render may replace it (and nothing else).
  png_text marker{};
  marker.compression = PNG_TEXT_COMPRESSION_NONE;
  marker.key = const_cast<png_charp>(kRenderMarkerKey);
  marker.text = const_cast<png_charp>(kRenderMarkerValue);
  // Has to come before png_write_info so the text lands ahead of the picture data; ReadMarker
  // stops reading there and would miss a later chunk.
  png_set_text(png, info, &marker, 1);
  png_write_info(png, info);
  // Comes after png_write_info because libpng consults the colour type set there. The rows in
  // memory keep four bytes a pixel.
  if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drop the fourth byte
  png_write_image(png, job->rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 0;
}

// True when the chunks before the picture data carry our marker; any failure is false.
bool ReadMarker(FILE* file) {
  PngJob job{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    // Key and value must both match; the same key with another program's name does not count. The
    // strings belong to info, so they are compared before it is destroyed.
    found = std::strcmp(texts[i].key, kRenderMarkerKey) == 0 && texts[i].text != nullptr &&
            std::strcmp(texts[i].text, kRenderMarkerValue) == 0;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return found;
}

}  // namespace

bool PngHasRenderMarker(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char signature[8] = {};
  const bool isPng = std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
                     png_sig_cmp(signature, 0, sizeof signature) == 0;
  const bool marked = isPng && ReadMarker(file);
  std::fclose(file);
  return marked;
}

Image ReadPng(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    throw ToolError("cannot open input " + path + ": " + std::strerror(errno));
  }
  unsigned char signature[8] = {};
  const size_t got = std::fread(signature, 1, sizeof signature, file);
  if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
    std::fclose(file);
    throw ToolError("cannot read " + path + ": not a PNG file");
  }
  // Zeroed so that pixels and rows are null if decoding stops before allocating them, which lets
  // the free calls below run after any result.
  PngJob job{};
  const int result = DecodePng(file, &job);
  std::fclose(file);
  Image image;
  if (result == 0) {
    image.width = job.width;
    image.height = job.height;
    image.rgba.assign(job.pixels, job.pixels + size_t(job.width) * job.height * 4);
  }
  std::free(job.pixels);
  std::free(job.rows);
  switch (result) {
    case 0:
      return image;
    case 1:
      if (job.width > kMaxPngSide || job.height > kMaxPngSide ||
          std::strstr(job.message, "exceeds user limit") != nullptr) {
        throw ToolError("cannot read " + path + ": unsupported PNG: larger than " +
                        std::to_string(kMaxPngSide) + " pixels on a side");
      }
      throw ToolError("cannot read PNG " + path + ": " + job.message);
    case 2:
      throw ToolError("cannot read " + path +
                      ": unsupported PNG: " + ColourTypeName(job.colourType) + " at " +
                      std::to_string(job.bitDepth) + " bits per channel");
    default:
      throw ToolError("cannot read " + path + ": out of memory");
  }
}

void WritePng(const std::string& path, const Image& image, bool withAlpha,
              const std::string& shownAs) {
  const std::string& named = shownAs.empty() ? path : shownAs;
  // Checked before fopen, whose "wb" mode would empty an existing file.
  if (image.empty() || image.rgba.size() < image.byteSize()) {
    throw ToolError("cannot write " + named + ": empty picture");
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw ToolError("cannot write " + named + ": " + std::strerror(errno));
  std::vector<png_bytep> rows(image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(image.pixel(0, y));
  }
  PngJob job{};
  job.width = image.width;
  job.height = image.height;
  job.rows = rows.data();
  // Cleared so that an error left from earlier work is not taken for the cause of a failed write.
  errno = 0;
  const int result = EncodePng(file, &job, withAlpha, 6);
  // A failed write (a full disk) says why in errno; libpng only says "Write Error".
  const int writeErrno = std::ferror(file) ? errno : 0;
  // Flushing brings out errors for data still in the stdio buffer. errno is saved next because
  // fclose may change it, and the file is closed before any of the throws below.
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const int savedErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (result == 1) {
    throw ToolError("cannot write " + named + ": " +
                    (writeErrno != 0 ? std::strerror(writeErrno) : job.message));
  }
  if (result != 0) throw ToolError("cannot write " + named + ": out of memory");
  if (!flushed || !closed) {
    throw ToolError("cannot write " + named + ": " + std::strerror(savedErrno ? savedErrno : EIO));
  }
}

}  // namespace noxrender
