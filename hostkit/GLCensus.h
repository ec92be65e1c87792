// Counts the GL objects alive in the current context by asking glIs* about every name
// up to a limit, so that objects a plug-in forgot are found without its cooperation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace hostkit {

enum class GLKind {
  kTexture,
  kFramebuffer,
  kRenderbuffer,
  kProgram,
  kShader,
  kVertexArray,
  kBuffer,
  kQuery,
  kSampler,
};
constexpr size_t kGLKindCount = 9;
const char* GLKindName(GLKind kind);

struct GLCensus {
  std::array<std::set<uint32_t>, kGLKindCount> names;

  // Scans the current context. Names are scanned up to a limit above the highest name
  // the driver hands out next, so objects made by anyone since the last scan are seen.
  static GLCensus Take();

  size_t Count(GLKind kind) const { return names[static_cast<size_t>(kind)].size(); }
  size_t Total() const;
  // Objects alive here that `earlier` did not have.
  GLCensus Since(const GLCensus& earlier) const;
  // Bytes of level 0 of every texture counted (channel bits from the driver).
  uint64_t TextureBytes() const;
  // Bytes of every renderbuffer (all samples) and every buffer counted, from the driver.
  uint64_t RenderbufferBytes() const;
  uint64_t BufferBytes() const;
  uint64_t Bytes() const { return TextureBytes() + RenderbufferBytes() + BufferBytes(); }
  // The textures counted, grouped by size and format, largest first: one line per group
  // ("2 x 1920x1080 0x8058: 15.8 MB").
  std::string TextureBreakdown() const;
  // Leaves an object out (one the caller made itself).
  void Forget(GLKind kind, uint32_t name) { names[static_cast<size_t>(kind)].erase(name); }
  std::string Describe() const;
};

}  // namespace hostkit
