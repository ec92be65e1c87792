// The person network inside someone else's context: hostile pictures, the host's own
// pixel-store settings, and a driver that refuses memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GLCensus.h"
#include "GLTest.h"
#include "base/gl/RenderTarget.h"
#include "person/PersonNetwork.h"

using namespace person;

namespace {

// Builds a 256x256 crop by calling value for each channel of each pixel. The caller owns the
// texture and deletes it.
GLuint CropWith(float (*value)(int x, int y, int c)) {
  std::vector<float> rgba(256 * 256 * 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      for (int c = 0; c < 4; ++c) rgba[(size_t(y) * 256 + x) * 4 + c] = value(x, y, c);
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // 32-bit floats carry NaN, infinities and 1e30 as they are; a half float ends at 65504.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 256, 256, 0, GL_RGBA, GL_FLOAT, rgba.data());
  // The default filter expects mipmaps, and with level 0 alone the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// Width and height must be those of the texture: glGetTexImage writes the whole level, whatever
// room the vector has.
std::vector<float> Texels(GLuint texture, int width, int height) {
  std::vector<float> texels(size_t(width) * height * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

// Copies in main memory, so two runs can be compared after the first network is released.
struct Snapshot {
  float presence;
  std::vector<float> segmentation;
};

Snapshot Outputs(const PersonNetwork& net) {
  const NetworkPlan& p = net.Plan();
  return {Texels(net.PresenceTexture(), 1, 1)[0],
          Texels(net.SegmentationTexture(), p.segmentation.TextureWidth(),
                 p.segmentation.TextureHeight())};
}

// Squares of 16 pixels: (20, 5) gives 1 + 0, so white, and (20, 20) gives 1 + 1, so black. Alpha
// stays 1.
float Checker(int x, int y, int c) { return c == 3 ? 1.0f : float(((x / 16) + (y / 16)) & 1); }

}  // namespace

class PersonNetworkHost : public noxtest::GLTest {};

// NaN and infinite pixels (a host's float picture) never reach the network's numbers.
TEST_F(PersonNetworkHost, HostilePixelsGiveFiniteOutputs) {
  PersonNetwork net;
  std::string error;
  ASSERT_TRUE(net.Create(error)) << error;
  const GLuint crop = CropWith([](int x, int y, int c) {
    const float kinds[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           1e30f,
                           -1e30f,
                           0.5f};
    // 7 and 13 both leave 1 when divided by 6, so the index is (x + y + c) % 6. Every channel
    // meets all six kinds, and pixel (0, 0) holds NaN, both infinities and 1e30.
    return kinds[(x * 7 + y * 13 + c) % 6];
  });
  net.Run(crop);
  const Snapshot s = Outputs(net);
  EXPECT_TRUE(std::isfinite(s.presence));
  for (float v : Texels(net.LandmarksTexture(), net.Plan().landmarks.TextureWidth(), 1))
    ASSERT_TRUE(std::isfinite(v));
  for (float v : s.segmentation) ASSERT_TRUE(std::isfinite(v));
  glDeleteTextures(1, &crop);
  net.Release();
}

// The weight table is uploaded under whatever pixel-store settings the host left; they
// must not scatter it, and they are the host's again when the call ends.
TEST_F(PersonNetworkHost, HostUnpackSettingsNeitherSpoilNorChange) {
  // Made before the host's settings change, because this upload would be subject to them too.
  const GLuint crop = CropWith(Checker);
  Snapshot plain;
  {
    PersonNetwork net;
    std::string error;
    ASSERT_TRUE(net.Create(error)) << error;
    net.Run(crop);
    plain = Outputs(net);
    // Without this the second network could share the table already uploaded under plain settings,
    // and the comparison would show nothing.
    net.Release();  // the context's table goes with its last user
  }
  EndCall();
  // Set between EndCall and BeginCall, so they count as the host's. Applied to the upload, they
  // would start it 3 * 1000 + 5 = 3005 texels in, step 1000 texels a row and reverse each
  // component's bytes.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 1000);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 5);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
  BeginCall();
  PersonNetwork net;
  std::string error;
  ASSERT_TRUE(net.Create(error)) << error;
  net.Run(crop);
  const Snapshot hosted = Outputs(net);
  // Exact equality, since the same crop and the same weights go through the same driver.
  EXPECT_EQ(hosted.presence, plain.presence);
  EXPECT_EQ(hosted.segmentation, plain.segmentation);
  net.Release();
  EndCall();
  const std::pair<GLenum, GLint> expected[] = {{GL_UNPACK_ROW_LENGTH, 1000},
                                               {GL_UNPACK_SKIP_ROWS, 3},
                                               {GL_UNPACK_SKIP_PIXELS, 5},
                                               {GL_UNPACK_ALIGNMENT, 8},
                                               {GL_UNPACK_SWAP_BYTES, GL_TRUE}};
  for (const auto& [name, value] : expected) {
    // A failed query leaves this untouched, and -1 matches none of the expected values.
    GLint now = -1;
    glGetIntegerv(name, &now);
    EXPECT_EQ(now, value) << std::hex << name;
  }
  const std::pair<GLenum, GLint> defaults[] = {{GL_UNPACK_ROW_LENGTH, 0},
                                               {GL_UNPACK_SKIP_ROWS, 0},
                                               {GL_UNPACK_SKIP_PIXELS, 0},
                                               {GL_UNPACK_ALIGNMENT, 4},
                                               {GL_UNPACK_SWAP_BYTES, GL_FALSE}};
  for (const auto& [name, value] : defaults) glPixelStorei(name, value);
  BeginCall();
  glDeleteTextures(1, &crop);
}

// A driver that refuses the memory: creation fails with a reason and leaves nothing.
TEST_F(PersonNetworkHost, RefusedMemoryLeavesNothing) {
  // The widest target is 96 / 4 = 24 tiles of 68 texels side by side, hence 1632. A limit of 4095
  // lets it through and stops only the table. A limit of 1500 is too small for both, so that case
  // also requires the target's refusal to be the one reported.
  struct Case {
    const char* name;
    uint32_t widthLimit;  // allocations wider than this are refused
    const char* reason;
  };
  // 4096 texels: the weight table; 1632: the widest activation target (68x68x96).
  for (const Case& c : {Case{"weight table", 4095, "weight table"},
                        Case{"activations", 1500, "activation target"}}) {
    SCOPED_TRACE(c.name);
    const hostkit::GLCensus before = hostkit::GLCensus::Take();
    SetAllocationWidthLimitForTests(c.widthLimit);
    PersonNetwork net;
    std::string error;
    EXPECT_FALSE(net.Create(error));
    // The limit is not tied to this network, so it is lifted before anything else. The check above
    // is an EXPECT so that this line is reached even if it fails.
    SetAllocationWidthLimitForTests(0);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(net.Created());
    // Counted while net still exists and without a Release, so the failed Create must have cleaned
    // up by itself.
    EXPECT_EQ(hostkit::GLCensus::Take().Since(before).Total(), 0u);
    // An error raised by a refused allocation must not be left for the host to find.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}
