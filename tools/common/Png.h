// PNG files as people keep them: straight alpha, 8 bits a channel once loaded.
#pragma once

#include <string>

#include "Image.h"

namespace noxrender {

// Largest side accepted when reading; anything larger is refused by name rather than
// risking an allocation the machine cannot make.
constexpr uint32_t kMaxPngSide = 16384;

// Reads any PNG into straight 8-bit RGBA: 16-bit channels are scaled down, grey and
// palette images are expanded, a transparency chunk becomes alpha and images without
// alpha become opaque. Throws ToolError naming the file and the reason.
Image ReadPng(const std::string& path);

// Writes straight 8-bit RGBA (or, with alpha off, RGB taken from the first three
// channels). The file holds the picture and our marker only (no time stamp), so the
// same pixels always give the same bytes. Throws ToolError on any failure, naming
// `shownAs` (the name the user gave, for a file written under a hidden working name)
// or else `path`.
void WritePng(const std::string& path, const Image& image, bool withAlpha = true,
              const std::string& shownAs = std::string());

// The text chunk every PNG we write carries: how a later render knows a file is an
// earlier render of ours (file names prove nothing; other tools use the same ones).
constexpr const char* kRenderMarkerKey = "Software";
constexpr const char* kRenderMarkerValue = "nox-render";

// True when `path` is a PNG file carrying that marker.
bool PngHasRenderMarker(const std::string& path);

}  // namespace noxrender
