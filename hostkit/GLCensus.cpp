/*
 * Finds which GL objects exist in the current context by asking the driver about one name after
 * another, and measures the storage they hold. A census keeps just a set of names per kind, so two
 * of them taken around some work can be subtracted to show what that work left behind. Sizes are
 * not stored: they are queried from the driver when asked for, so the same context has to be
 * current then too. Those queries bind each object in turn and afterwards put back the binding
 * they found.
 */
#include "GLCensus.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace hostkit {
namespace {

// Scanning this far above the next free name covers names a driver hands out in
// increasing order as well as any gaps it leaves behind.
constexpr GLuint kScanMargin = 2048;
// Floor for the scan, so that a low next free name does not cut it short: a next name of 10 would
// give 2058, and the scan still runs to 4096.
constexpr GLuint kMinimumScan = 4096;

// The name the driver would hand out next for one kind of object.
GLuint NextName(GLKind kind) {
  // Stays 0 if the driver generates no name; deleting 0 is ignored by GL and the scan then falls
  // back to its minimum. The probe is deleted at once, so it does not show up in the census being
  // taken.
  GLuint name = 0;
  switch (kind) {
    case GLKind::kTexture:
      glGenTextures(1, &name);
      glDeleteTextures(1, &name);
      break;
    case GLKind::kFramebuffer:
      glGenFramebuffers(1, &name);
      glDeleteFramebuffers(1, &name);
      break;
    case GLKind::kRenderbuffer:
      glGenRenderbuffers(1, &name);
      glDeleteRenderbuffers(1, &name);
      break;
    case GLKind::kProgram:
      name = glCreateProgram();
      glDeleteProgram(name);
      break;
    case GLKind::kShader:
      name = glCreateShader(GL_VERTEX_SHADER);
      glDeleteShader(name);
      break;
    case GLKind::kVertexArray:
      glGenVertexArrays(1, &name);
      glDeleteVertexArrays(1, &name);
      break;
    case GLKind::kBuffer:
      glGenBuffers(1, &name);
      glDeleteBuffers(1, &name);
      break;
    case GLKind::kQuery:
      glGenQueries(1, &name);
      glDeleteQueries(1, &name);
      break;
    case GLKind::kSampler:
      glGenSamplers(1, &name);
      glDeleteSamplers(1, &name);
      break;
  }
  return name;
}

// Generated names that were never bound are not yet objects for most kinds, so GL answers false
// for them and they are not counted. A shader deleted while still attached to a program does
// count, because GL keeps it alive until it is detached.
bool IsObject(GLKind kind, GLuint name) {
  switch (kind) {
    case GLKind::kTexture:
      return glIsTexture(name) == GL_TRUE;
    case GLKind::kFramebuffer:
      return glIsFramebuffer(name) == GL_TRUE;
    case GLKind::kRenderbuffer:
      return glIsRenderbuffer(name) == GL_TRUE;
    case GLKind::kProgram:
      return glIsProgram(name) == GL_TRUE;
    case GLKind::kShader:
      return glIsShader(name) == GL_TRUE;
    case GLKind::kVertexArray:
      return glIsVertexArray(name) == GL_TRUE;
    case GLKind::kBuffer:
      return glIsBuffer(name) == GL_TRUE;
    case GLKind::kQuery:
      return glIsQuery(name) == GL_TRUE;
    case GLKind::kSampler:
      return glIsSampler(name) == GL_TRUE;
  }
  return false;
}

}  // namespace

const char* GLKindName(GLKind kind) {
  // Indexed by the numeric value of the kind, so the order here has to follow the enumerators of
  // GLKind.
  static const char* const kNames[kGLKindCount] = {"textures", "frame buffers", "render buffers",
                                                   "programs", "shaders",       "vertex arrays",
                                                   "buffers",  "queries",       "samplers"};
  return kNames[static_cast<size_t>(kind)];
}

GLCensus GLCensus::Take() {
  GLCensus census;
  for (size_t k = 0; k < kGLKindCount; ++k) {
    const GLKind kind = static_cast<GLKind>(k);
    // With a next free name of 3000 the scan ends at 5048.
    const GLuint limit = std::max(kMinimumScan, NextName(kind) + kScanMargin);
    // Starts at 1 because 0 is never the name of a created object.
    for (GLuint name = 1; name <= limit; ++name) {
      if (IsObject(kind, name)) census.names[k].insert(name);
    }
  }
  return census;
}

size_t GLCensus::Total() const {
  size_t total = 0;
  for (const auto& set : names) total += set.size();
  return total;
}

// Relies on the sets being sorted, as set_difference requires. With {1, 2} earlier and {2, 5} now
// the result is {5}; objects that have gone are not reported. Names are all that is compared, so
// one freed and handed out again in between counts as old.
GLCensus GLCensus::Since(const GLCensus& earlier) const {
  GLCensus added;
  for (size_t k = 0; k < kGLKindCount; ++k) {
    std::set_difference(names[k].begin(), names[k].end(), earlier.names[k].begin(),
                        earlier.names[k].end(),
                        std::inserter(added.names[k], added.names[k].begin()));
  }
  return added;
}

namespace {

// Calls visit(width, height, internal format, bytes) for level 0 of every 2D texture
// among `names`, with the driver's own sizes, and leaves the 2D binding as it was.
template <typename Visit>
void ForEach2DTexture(const std::set<uint32_t>& names, Visit visit) {
  // Errors from before belong to whoever caused them; the caller checks those first.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  for (GLuint texture : names) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // Binding a texture first created for another target raises an error and leaves the binding
    // alone. The queries below would then measure the texture bound before it. The error queue was
    // emptied above, so an error seen on the first bind comes from that bind.
    if (glGetError() != GL_NO_ERROR) continue;  // not a 2D texture
    GLint width = 0, height = 0, format = 0, bits = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    for (GLenum channel : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                           GL_TEXTURE_ALPHA_SIZE}) {
      GLint size = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, channel, &size);
      bits += size;
    }
    // Negative sizes are clamped before the conversion to unsigned, and the product is formed in
    // 64 bits: 16384 x 16384 at 128 bits per texel is 2^35 bits, too many for 32.
    visit(width, height, format,
          uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * uint64_t(bits) / 8);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  // Errors raised by the probing must not surface in the caller's next check.
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace

uint64_t GLCensus::TextureBytes() const {
  uint64_t bytes = 0;
  ForEach2DTexture(names[static_cast<size_t>(GLKind::kTexture)],
                   [&](GLint, GLint, GLint, uint64_t size) { bytes += size; });
  return bytes;
}

uint64_t GLCensus::RenderbufferBytes() const {
  GLint previous = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
  uint64_t bytes = 0;
  for (GLuint renderbuffer : names[static_cast<size_t>(GLKind::kRenderbuffer)]) {
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLint width = 0, height = 0, samples = 0, bits = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    for (GLenum channel :
         {GL_RENDERBUFFER_RED_SIZE, GL_RENDERBUFFER_GREEN_SIZE, GL_RENDERBUFFER_BLUE_SIZE,
          GL_RENDERBUFFER_ALPHA_SIZE, GL_RENDERBUFFER_DEPTH_SIZE, GL_RENDERBUFFER_STENCIL_SIZE}) {
      GLint size = 0;
      glGetRenderbufferParameteriv(GL_RENDERBUFFER, channel, &size);
      bits += size;
    }
    // A single-sampled buffer reports 0 samples, hence the minimum of 1. At 48 x 32 with 32 bits
    // and 4 samples this adds 24576 bytes.
    bytes += uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) *
             uint64_t(std::max(samples, 1)) * uint64_t(bits) / 8;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
  return bytes;
}

uint64_t GLCensus::BufferBytes() const {
  GLint previous = 0;
  glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
  uint64_t bytes = 0;
  for (GLuint buffer : names[static_cast<size_t>(GLKind::kBuffer)]) {
    // The copy-read target takes no part in drawing, and unlike the element array target it is not
    // recorded in the bound vertex array.
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    bytes += uint64_t(std::max(size, 0));
  }
  glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(previous));
  return bytes;
}

std::string GLCensus::TextureBreakdown() const {
  // (width, height, internal format) -> (count, bytes)
  std::map<std::tuple<GLint, GLint, GLint>, std::pair<int, uint64_t>> groups;
  ForEach2DTexture(names[static_cast<size_t>(GLKind::kTexture)],
                   [&](GLint width, GLint height, GLint format, uint64_t size) {
                     auto& group = groups[{width, height, format}];
                     group.first += 1;
                     group.second += size;
                   });
  std::vector<std::pair<uint64_t, std::string>> lines;
  for (const auto& [key, group] : groups) {
    char line[96];
    // Three 1920 x 1080 textures of format 0x8058 at 32 bits read "3 x 1920x1080 0x8058: 23.7 MB".
    std::snprintf(line, sizeof line, "%d x %dx%d 0x%04X: %.1f MB", group.first, std::get<0>(key),
                  std::get<1>(key), unsigned(std::get<2>(key)),
                  double(group.second) / (1024.0 * 1024.0));
    lines.emplace_back(group.second, line);
  }
  // Largest group first; groups of equal size come in no particular order.
  std::sort(lines.begin(), lines.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out;
  for (const auto& line : lines) out += line.second + "\n";
  return out;
}

std::string GLCensus::Describe() const {
  std::ostringstream out;
  bool first = true;
  for (size_t k = 0; k < kGLKindCount; ++k) {
    if (names[k].empty()) continue;
    out << (first ? "" : ", ") << names[k].size() << " " << GLKindName(static_cast<GLKind>(k))
        << " (";
    size_t shown = 0;
    for (GLuint name : names[k]) {
      // Reached on the ninth name, so exactly eight are listed without dots.
      if (shown++ == 8) {
        out << " ...";
        break;
      }
      out << (shown > 1 ? " " : "") << name;
    }
    out << ")";
    first = false;
  }
  return first ? std::string("no objects") : out.str();
}

}  // namespace hostkit
