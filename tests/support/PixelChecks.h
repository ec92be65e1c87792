// Checks on pictures read back from the GPU, and small read-back conveniences.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace noxtest {

// Valid premultiplied colour: no NaN or infinity, 0 <= r, g, b <= a <= 1. The float
// form allows `tolerance` above the bounds (for half-float rounding); the 8-bit form
// checks rgb <= a exactly. The message names the first offending pixel.
::testing::AssertionResult IsValidPremultiplied(const std::vector<uint8_t>& rgba, int width);
::testing::AssertionResult IsValidPremultiplied(const std::vector<float>& rgba, int width,
                                                float tolerance = 0.0f);

// The same as non-fatal expectations, with a label in the failure message.
void ExpectValidPremultiplied(const std::vector<uint8_t>& rgba, int width,
                              const std::string& label = "");
void ExpectValidPremultiplied(const std::vector<float>& rgba, int width,
                              const std::string& label = "", float tolerance = 0.0f);

// Pixel (x, y) of a read-back picture in GL row order (y = 0 is the bottom row).
std::array<int, 4> PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y);
std::array<float, 4> PixelAt(const std::vector<float>& rgba, int width, int x, int y);

// Reads a texture (level 0, as RGBA8 or RGBA32F) through a temporary frame buffer;
// the caller's bindings are left as they were.
std::vector<uint8_t> ReadTextureRGBA8(uint32_t texture, int width, int height);
std::vector<float> ReadTextureRGBA32F(uint32_t texture, int width, int height);

// Largest per-channel difference between two RGBA8 pictures of the same size (255 if
// the sizes differ).
int MaxChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace noxtest
