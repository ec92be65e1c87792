// The person model on Windows: the bytes the assembler put into the PE file read back
// as the model, and the network runs in a WGL context.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "TestContext.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScopedBindings.h"
#include "person/ModelReader.h"
#include "person/PersonModelBytes.h"
#include "person/PersonNetwork.h"

namespace {

TEST(PersonWin, EmbeddedModelReads) {
  const person::ModelBytes m = person::EmbeddedModelBytes();
  EXPECT_EQ(m.size, 2819824u);
  person::ModelGraph g;
  std::string error;
  ASSERT_TRUE(person::ReadModel(m.data, m.size, g, error)) << error;
  EXPECT_EQ(g.operators.size(), 129u);
  EXPECT_EQ(g.dequantized, 176);
}

TEST(PersonWin, NetworkRunsOnAGreyCrop) {
  std::string error;
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
  ffglex::KeptCall([&] {
    RenderTarget crop;
    ASSERT_TRUE(crop.Create(256, 256, GL_RGBA8));
    {
      ffglex::ScopedFramebufferBinding bind(crop.FramebufferId());
      const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
      glClearBufferfv(GL_COLOR, 0, grey);
    }
    person::PersonNetwork net;
    ASSERT_TRUE(net.Create(error)) << error;
    net.Run(crop.TextureId());
    float presence[4] = {-1, -1, -1, -1};
    glBindTexture(GL_TEXTURE_2D, net.PresenceTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, presence);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The float reference gives 0.0000 on this picture; no person, and a number.
    EXPECT_TRUE(std::isfinite(presence[0]));
    EXPECT_LT(presence[0], 0.1f);
    EXPECT_GE(presence[0], 0.0f);
    net.Release();
    crop.Release();
  });
}

}  // namespace
