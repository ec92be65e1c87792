// PNG files for the tool's tests, written and read with libpng directly so that the
// tests do not lean on the tool's own PNG code to check it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace noxtools {

struct DecodedPng {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = -1;  // PNG_COLOR_TYPE_*
  int bitDepth = 0;
  std::vector<uint8_t> bytes;  // rows top first, as stored (no conversion)
};

// Decodes without any transformation; ok is false for a file libpng rejects.
DecodedPng DecodePng(const std::string& path);

// Writes rows exactly as given: `samples` holds width * channels values per row
// (bitDepth 16: big-endian pairs; palette: indices, with `palette` RGB triples and
// `paletteAlpha` as the tRNS chunk).
bool EncodePng(const std::string& path, uint32_t width, uint32_t height, int colourType,
               int bitDepth, const std::vector<uint8_t>& samples,
               const std::vector<uint8_t>& palette = {},
               const std::vector<uint8_t>& paletteAlpha = {});

// Straight RGBA8 shorthand.
bool WriteRGBA(const std::string& path, uint32_t width, uint32_t height,
               const std::vector<uint8_t>& rgba);

}  // namespace noxtools
