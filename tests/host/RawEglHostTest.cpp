// A host that never starts GLEW itself: raw EGL, a core context, the plug-in loaded with
// dlopen. The plug-in's own loader start is then the only one in the process, and the
// frame it draws proves every entry point it needs came from that start. Runs in a
// fresh process, since the test program's own GL set-up starts GLEW in this one.
#define EGL_NO_X11 1
// Has to stand before the EGL headers: it and the macro above keep the EGL platform header from
// including Xlib, whose macros (None, Bool, Status) clash with other code such as gtest.
#define MESA_EGL_NO_X11_HEADERS 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FFGLTypes.h"
#include "PluginLibrary.h"
#include "TestContext.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Older eglext.h headers lack this Mesa platform name; the value is passed to
// eglGetPlatformDisplayEXT below.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif
#ifndef GL_FRAMEBUFFER
// A GL/gl.h that stops at an early OpenGL version has no frame buffer names. The one check stands
// for all three, since headers define them together.
#define GL_FRAMEBUFFER 0x8D40
#define GL_COLOR_ATTACHMENT0 0x8CE0
#define GL_FRAMEBUFFER_COMPLETE 0x8CD5
#endif

namespace {

// The host's few entry points beyond OpenGL 1.1, fetched by hand.
struct HostEntryPoints {
  // The pointers are null until Load() has run, so no call may go through them before it returns
  // true.
  void (*genFramebuffers)(GLsizei, GLuint*) = nullptr;
  void (*bindFramebuffer)(GLenum, GLuint) = nullptr;
  void (*framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
  GLenum (*checkFramebufferStatus)(GLenum) = nullptr;
  void (*deleteFramebuffers)(GLsizei, const GLuint*) = nullptr;

  // Asks EGL for each function by name. Call it once the context is current, as the test does. A
  // non-null answer alone does not prove support, because EGL may hand out an address for a name
  // the context lacks; frame buffer objects are core since OpenGL 3.0, so the 4.1 context has
  // them.
  bool Load() {
    genFramebuffers =
        reinterpret_cast<decltype(genFramebuffers)>(eglGetProcAddress("glGenFramebuffers"));
    bindFramebuffer =
        reinterpret_cast<decltype(bindFramebuffer)>(eglGetProcAddress("glBindFramebuffer"));
    framebufferTexture2D = reinterpret_cast<decltype(framebufferTexture2D)>(
        eglGetProcAddress("glFramebufferTexture2D"));
    checkFramebufferStatus = reinterpret_cast<decltype(checkFramebufferStatus)>(
        eglGetProcAddress("glCheckFramebufferStatus"));
    deleteFramebuffers =
        reinterpret_cast<decltype(deleteFramebuffers)>(eglGetProcAddress("glDeleteFramebuffers"));
    return genFramebuffers && bindFramebuffer && framebufferTexture2D && checkFramebufferStatus &&
           deleteFramebuffers;
  }
};

// Makes a square RGBA8 texture and leaves none bound. With null pixels the storage is allocated
// but its content is undefined, so the caller has to clear or draw it before reading. Rows are
// size * 4 bytes, which meets GL's default row alignment of 4.
GLuint Texture(GLsizei size, const std::vector<uint8_t>* pixels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels ? pixels->data() : nullptr);
  // The default minifying filter reads mipmaps. With only level 0 uploaded the texture would be
  // incomplete and would not sample as the picture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// The DISABLED_ prefix keeps gtest from running this in an ordinary pass; OwnLoaderIsEnough names
// it for a child process. The steps depend on their order: display, context made current, host
// entry points, host textures, and only then the plug-in.
TEST(RawEglHost, DISABLED_InstanceDrawsWithOnlyItsOwnLoaderInFreshProcess) {
  // Someone may run disabled tests directly. In that process GLEW could already be started, and
  // the frame would prove nothing.
  ASSERT_TRUE(noxtest::InFreshChild()) << "runs only in a child of OwnLoaderIsEnough";
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  ASSERT_NE(getPlatformDisplay, nullptr);
  EGLDisplay display =
      getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  ASSERT_NE(display, EGL_NO_DISPLAY);
  ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
  // EGL's current API starts as OpenGL ES, and eglCreateContext follows it, so desktop OpenGL has
  // to be chosen first.
  ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               1,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  // No surface is ever made, so no config is needed either; this relies on EGL accepting a context
  // without a config.
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  ASSERT_NE(context, EGL_NO_CONTEXT);
  // With no surface there is no default frame buffer to draw into. Everything goes to the frame
  // buffer object made below.
  ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
  HostEntryPoints gl;
  ASSERT_TRUE(gl.Load());

  constexpr GLsizei kSize = 32;
  // An opaque orange picture; the host's frame buffer starts transparent.
  std::vector<uint8_t> pixels(kSize * kSize * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // The three colours differ clearly, so swapped channels would fail the check at the end as
    // surely as an empty frame.
    pixels[i] = 230;
    pixels[i + 1] = 120;
    pixels[i + 2] = 20;
    pixels[i + 3] = 255;
  }
  const GLuint input = Texture(kSize, &pixels);
  const GLuint output = Texture(kSize, nullptr);
  GLuint framebuffer = 0;
  gl.genFramebuffers(1, &framebuffer);
  gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
  ASSERT_EQ(gl.checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, kSize, kSize);
  // After this clear every texel is 0, 0, 0, 0, so orange with alpha 255 at the end can only come
  // from the plug-in's drawing.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);

  std::string error;
  std::shared_ptr<hostkit::PluginLibrary> plugin =
      hostkit::PluginLibrary::Load(noxtest::PluginPath(), &error);
  ASSERT_TRUE(plugin) << error;
  // The answer carries either kFail or the instance pointer as an integer, so it is compared with
  // kFail before it is cast. The context must be current here, as the plug-in starts its loader
  // against it.
  const uint64_t answer = plugin->Instantiate(ffgl::Viewport{0, 0, kSize, kSize});
  ASSERT_NE(answer, ffgl::kFail) << "the plug-in's own loader start failed";
  void* instance = reinterpret_cast<void*>(static_cast<uintptr_t>(answer));
  // Mix 0 shows the input as it is, with no layout in the way.
  ASSERT_EQ(plugin->SetParameter(instance, 8, 0.0f), ffgl::kSuccess);

  ffgl::TextureDesc desc{kSize, kSize, kSize, kSize, input};
  ffgl::TextureDesc* inputs[1] = {&desc};
  // The second frame runs on whatever state the first one left behind, in the plug-in and in the
  // context.
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(plugin->ProcessOpenGL(instance, ffgl::ProcessOpenGLData{1, inputs, framebuffer}),
              ffgl::kSuccess)
        << "frame " << frame;
  }
  std::vector<uint8_t> out(kSize * kSize * 4);
  // Bound again so that the read does not depend on which frame buffer the plug-in left bound.
  gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  // Byte offsets of the first, the middle and the last texel: 0, (512 + 16) * 4 = 2112 and 1023 *
  // 4 = 4092, which are texels 0, 528 and 1023. Colours may be off by 2 for rounding; alpha must
  // be exact.
  for (int i : {0, (kSize * kSize / 2 + kSize / 2) * 4, (kSize * kSize - 1) * 4}) {
    EXPECT_NEAR(out[i], 230, 2) << "texel " << i / 4;
    EXPECT_NEAR(out[i + 1], 120, 2) << "texel " << i / 4;
    EXPECT_NEAR(out[i + 2], 20, 2) << "texel " << i / 4;
    EXPECT_EQ(out[i + 3], 255) << "texel " << i / 4;
  }
  // GL keeps an error until it is asked for, so this one call also covers the host's own set-up
  // above.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(plugin->DeInstantiate(instance), ffgl::kSuccess);
  gl.deleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &input);
  glDeleteTextures(1, &output);
  // A context that is still current is not destroyed at once, so it is released first.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
}

TEST(RawEglHost, OwnLoaderIsEnough) {
  const noxtest::ChildResult child = noxtest::RunTestInFreshProcess(
      "RawEglHost.DISABLED_InstanceDrawsWithOnlyItsOwnLoaderInFreshProcess");
  EXPECT_TRUE(child.Succeeded()) << child.Describe();
  // A gtest filter that matches nothing also exits with 0. If the test above were renamed, only
  // this line would notice that nothing ran.
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.Describe();
}

}  // namespace
