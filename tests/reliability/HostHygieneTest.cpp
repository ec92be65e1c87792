// A host sets GL state of its own before every call: clear colour, blending, scissor,
// depth, stencil and culling settings with the tests switched on (a frame switches off
// what would change its picture and puts it back), pixel store alignment, sRGB writes,
// polygon offset, its own vertex array and array buffer, and on every texture unit a 2D
// texture, a 3D texture and a sampler object of its own (the passes bind their textures on
// many of these units). After every call all of it must be as the host left it, the frame
// buffers and viewport back, no program current, unit 0 active and no GL error pending.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GLCensus.h"
#include "HostGLState.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PixelChecks.h"
#include "Pixels.h"
#include "PluginLibrary.h"
#include "ReliabilityHost.h"
#include "TestContext.h"

namespace reliability {
namespace {

constexpr int kUnits = 16;
// Must list units below kUnits only, since Apply uses each number as an index into textures2D_.
const std::vector<int> kAllUnits = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// One named GL value as the host reads it back.
struct Entry {
  std::string name;
  double value;
};
using Snapshot = std::vector<Entry>;

struct Capability {
  const char* name;
  GLenum cap;
  // Apply sets the capability to this value, and Capture reads it back as 1 or 0.
  bool on;  // what the host leaves it at
};

// Every one switched on except polygon offset (no effect on triangles without depth).
const Capability kCapabilities[] = {
    {"GL_BLEND", GL_BLEND, true},
    {"GL_SCISSOR_TEST", GL_SCISSOR_TEST, true},
    {"GL_DEPTH_TEST", GL_DEPTH_TEST, true},
    {"GL_STENCIL_TEST", GL_STENCIL_TEST, true},
    {"GL_CULL_FACE", GL_CULL_FACE, true},
    {"GL_POLYGON_OFFSET_FILL", GL_POLYGON_OFFSET_FILL, false},
    {"GL_FRAMEBUFFER_SRGB", GL_FRAMEBUFFER_SRGB, true},
    {"GL_PRIMITIVE_RESTART", GL_PRIMITIVE_RESTART, true},
    {"GL_PROGRAM_POINT_SIZE", GL_PROGRAM_POINT_SIZE, true},
};

struct IntegerQuery {
  const char* name;
  GLenum pname;
  // How many values the query writes, which become one snapshot entry each. Capture reads into
  // four slots, so it must not exceed 4.
  int count;
};

const IntegerQuery kIntegers[] = {
    {"GL_BLEND_EQUATION_RGB", GL_BLEND_EQUATION_RGB, 1},
    {"GL_BLEND_EQUATION_ALPHA", GL_BLEND_EQUATION_ALPHA, 1},
    {"GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB, 1},
    {"GL_BLEND_DST_RGB", GL_BLEND_DST_RGB, 1},
    {"GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA, 1},
    {"GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA, 1},
    {"GL_SCISSOR_BOX", GL_SCISSOR_BOX, 4},
    {"GL_DEPTH_FUNC", GL_DEPTH_FUNC, 1},
    {"GL_DEPTH_WRITEMASK", GL_DEPTH_WRITEMASK, 1},
    {"GL_STENCIL_FUNC", GL_STENCIL_FUNC, 1},
    {"GL_STENCIL_REF", GL_STENCIL_REF, 1},
    {"GL_STENCIL_VALUE_MASK", GL_STENCIL_VALUE_MASK, 1},
    {"GL_STENCIL_WRITEMASK", GL_STENCIL_WRITEMASK, 1},
    {"GL_STENCIL_FAIL", GL_STENCIL_FAIL, 1},
    {"GL_STENCIL_PASS_DEPTH_FAIL", GL_STENCIL_PASS_DEPTH_FAIL, 1},
    {"GL_STENCIL_PASS_DEPTH_PASS", GL_STENCIL_PASS_DEPTH_PASS, 1},
    {"GL_STENCIL_CLEAR_VALUE", GL_STENCIL_CLEAR_VALUE, 1},
    {"GL_CULL_FACE_MODE", GL_CULL_FACE_MODE, 1},
    {"GL_FRONT_FACE", GL_FRONT_FACE, 1},
    {"GL_COLOR_WRITEMASK", GL_COLOR_WRITEMASK, 4},
    {"GL_PACK_ALIGNMENT", GL_PACK_ALIGNMENT, 1},
    {"GL_UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT, 1},
    {"GL_PRIMITIVE_RESTART_INDEX", GL_PRIMITIVE_RESTART_INDEX, 1},
    {"GL_FRAGMENT_SHADER_DERIVATIVE_HINT", GL_FRAGMENT_SHADER_DERIVATIVE_HINT, 1},
};

struct FloatQuery {
  const char* name;
  GLenum pname;
  int count;
};

const FloatQuery kFloats[] = {
    {"GL_COLOR_CLEAR_VALUE", GL_COLOR_CLEAR_VALUE, 4},
    {"GL_BLEND_COLOR", GL_BLEND_COLOR, 4},
    {"GL_DEPTH_CLEAR_VALUE", GL_DEPTH_CLEAR_VALUE, 1},
    {"GL_DEPTH_RANGE", GL_DEPTH_RANGE, 2},
    {"GL_POLYGON_OFFSET_FACTOR", GL_POLYGON_OFFSET_FACTOR, 1},
    {"GL_POLYGON_OFFSET_UNITS", GL_POLYGON_OFFSET_UNITS, 1},
};

// The host's own objects that it keeps bound while the plug-in runs.
class HostObjects {
 public:
  HostObjects() {
    glGenSamplers(1, &sampler_);
    // A bound sampler object overrides the texture's own filter and wrap settings. A pass that
    // samples with this one still on its unit gets nearest filtering and mirrored repeats.
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    // Creating the textures binds them on the active unit, so its two bindings are noted here and
    // put back below.
    GLint previous2D = 0, previous3D = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous2D);
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &previous3D);
    textures2D_.resize(kUnits);
    glGenTextures(kUnits, textures2D_.data());
    for (GLuint t : textures2D_) {
      glBindTexture(GL_TEXTURE_2D, t);
      // Storage without contents is enough, as the checks compare which texture is bound and not
      // what it holds.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glGenTextures(1, &texture3D_);
    glBindTexture(GL_TEXTURE_3D, texture3D_);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous2D));
    glBindTexture(GL_TEXTURE_3D, static_cast<GLuint>(previous3D));
    // Bound once here so that both exist as objects before the test's census.
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &arrayBuffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer_);
    // The array buffer binding is not part of the vertex array's state, so each is unbound by a
    // call of its own.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
  }
  ~HostObjects() {
    // Needs the context current. Both bindings are cleared first so that nothing deleted here is
    // still in use by them.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &arrayBuffer_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteSamplers(1, &sampler_);
    glDeleteTextures(kUnits, textures2D_.data());
    glDeleteTextures(1, &texture3D_);
  }
  HostObjects(const HostObjects&) = delete;
  HostObjects& operator=(const HostObjects&) = delete;

  // Sets every piece of foreign state; answers what the host expects to find after.
  Snapshot Apply(const std::vector<int>& freeUnits) const {
    for (const Capability& c : kCapabilities) c.on ? glEnable(c.cap) : glDisable(c.cap);
    glClearColor(0.125f, 0.25f, 0.5f, 0.75f);
    // Colour and alpha get different equations here and different factors below, so a call that
    // saves only one of the two and sets both from it shows up as a change.
    glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    glBlendFuncSeparate(GL_SRC_COLOR, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_ALPHA, GL_DST_COLOR);
    glBlendColor(0.5f, 0.25f, 0.125f, 1.0f);
    // Only 7 by 9 pixels, far less than the viewport: a draw or clear that leaves the scissor test
    // on reaches 63 pixels at most.
    glScissor(3, 5, 7, 9);
    glDepthFunc(GL_GEQUAL);
    glDepthMask(GL_FALSE);
    glClearDepth(0.25);
    glDepthRange(0.125, 0.875);
    glStencilFunc(GL_NOTEQUAL, 3, 0x0F);
    glStencilOp(GL_INCR, GL_DECR_WRAP, GL_INVERT);
    // Differs from the compare mask 0x0F above, so mixing up the two masks when putting them back
    // is noticed.
    glStencilMask(0x3C);
    glClearStencil(5);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    glPolygonOffset(2.0f, 3.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Rows of RGBA8 pixels are multiples of 4 bytes, so an alignment of 2 adds no padding when
    // they are read back.
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    // Each row of an upload is taken to start at a multiple of 8 bytes: three RGBA8 texels are 12
    // bytes, but the next row is read from byte 16. An upload with tightly packed rows has to set
    // its own alignment and then put 8 back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    // With restart switched on, an indexed draw that contains the index 65534 would begin a new
    // primitive there.
    glPrimitiveRestartIndex(0xFFFE);
    glHint(GL_FRAGMENT_SHADER_DERIVATIVE_HINT, GL_NICEST);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer_);
    // The 3D texture goes on all units whatever freeUnits holds, and it is the same one
    // throughout.
    for (int unit = 0; unit < kUnits; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_3D, texture3D_);
    }
    // Each unit has a 2D texture of its own, so a binding put back on the wrong unit is seen as a
    // different name. The sampler is shared.
    for (int unit : freeUnits) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, textures2D_[size_t(unit)]);
      glBindSampler(static_cast<GLuint>(unit), sampler_);
    }
    glActiveTexture(GL_TEXTURE0);
    // The expected values are read back from GL and not copied from the calls above. Rounding or
    // clamping by the driver is then the same in both snapshots, and Changes can compare exactly.
    return Capture(freeUnits);
  }

  // Reads the foreign state back; leaves unit 0 active.
  static Snapshot Capture(const std::vector<int>& freeUnits) {
    // The entries carry no key but their position, so two snapshots can be compared only if they
    // were taken with the same units in the same order.
    Snapshot s;
    for (const Capability& c : kCapabilities) s.push_back({c.name, double(glIsEnabled(c.cap))});
    for (const IntegerQuery& q : kIntegers) {
      GLint v[4] = {0, 0, 0, 0};
      glGetIntegerv(q.pname, v);
      for (int i = 0; i < q.count; ++i) s.push_back({Indexed(q.name, i, q.count), double(v[i])});
    }
    for (const FloatQuery& q : kFloats) {
      GLfloat v[4] = {0, 0, 0, 0};
      glGetFloatv(q.pname, v);
      for (int i = 0; i < q.count; ++i) s.push_back({Indexed(q.name, i, q.count), double(v[i])});
    }
    // A compatibility context answers with two values, front and back, so there must be room for
    // both; the first is kept. Apply does not set this mode, so it is compared with whatever was
    // in force before the call.
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    s.push_back({"GL_POLYGON_MODE", double(mode[0])});
    GLint vertexArray = 0, arrayBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    s.push_back({"GL_VERTEX_ARRAY_BINDING", double(vertexArray)});
    s.push_back({"GL_ARRAY_BUFFER_BINDING", double(arrayBuffer)});
    for (int unit = 0; unit < kUnits; ++unit) {
      // Texture and sampler binding queries answer for the active unit, so it has to be switched
      // before each read. This loses the unit that was active on entry, and a caller who cares
      // must read that first.
      glActiveTexture(GL_TEXTURE0 + unit);
      GLint bound = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
      s.push_back({"unit " + std::to_string(unit) + " GL_TEXTURE_BINDING_3D", double(bound)});
    }
    for (int unit : freeUnits) {
      glActiveTexture(GL_TEXTURE0 + unit);
      GLint texture = 0, sampler = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
      glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
      s.push_back({"unit " + std::to_string(unit) + " GL_TEXTURE_BINDING_2D", double(texture)});
      s.push_back({"unit " + std::to_string(unit) + " GL_SAMPLER_BINDING", double(sampler)});
    }
    glActiveTexture(GL_TEXTURE0);
    return s;
  }

  // Puts back the defaults a test program's other users expect.
  static void Reset() {
    // Static, and without use of the members, so TearDown can call it even when SetUp stopped
    // before the host's objects were made.
    for (int unit = 0; unit < kUnits; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_3D, 0);
      glBindTexture(GL_TEXTURE_2D, 0);
      glBindSampler(static_cast<GLuint>(unit), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (GLenum cap : {GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE})
      glDisable(cap);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_PRIMITIVE_RESTART);
    glDisable(GL_PROGRAM_POINT_SIZE);
    // 4 is GL's initial value for both alignments.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }

 private:
  static std::string Indexed(const char* name, int i, int count) {
    // The third value of the scissor box is named "GL_SCISSOR_BOX[2]", while a query with one
    // value keeps its plain name.
    return count == 1 ? std::string(name) : std::string(name) + "[" + std::to_string(i) + "]";
  }

  GLuint sampler_ = 0;
  GLuint vertexArray_ = 0;
  GLuint arrayBuffer_ = 0;
  // Indexed by texture unit, with kUnits entries.
  std::vector<GLuint> textures2D_;
  GLuint texture3D_ = 0;
};

// An empty answer means nothing changed. Entries are paired by position, and each difference gets
// a line: if a call left the scissor 96 wide, it would read "GL_SCISSOR_BOX[2]: 7 -> 96".
std::string Changes(const Snapshot& expected, const Snapshot& found) {
  std::ostringstream out;
  for (size_t i = 0; i < expected.size() && i < found.size(); ++i) {
    if (expected[i].value != found[i].value) {
      out << "\n  " << expected[i].name << ": " << expected[i].value << " -> " << found[i].value;
    }
  }
  return out.str();
}

class HostHygieneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context_ = NewCurrentContext(&error);
    ASSERT_TRUE(context_) << error;
    plugin_ = noxtest::SharedPlugin(&error);
    ASSERT_TRUE(plugin_) << error;
    ASSERT_TRUE(table_.Read(*plugin_, &error)) << error;
    output_ = hostkit::OutputTarget::Create(96, 54, &error);
    readTarget_ = hostkit::OutputTarget::Create(8, 8, &error);
    ASSERT_TRUE(output_ && readTarget_) << error;
    const std::vector<uint8_t> picture = FigurePicture(48, 27, 1);
    input_ = hostkit::InputTexture::FromRGBA8(48, 27, picture.data(), &error, 64, 32);
    ASSERT_TRUE(input_) << error;
    // Made before the census, so that the host's own textures, sampler, vertex array and buffer
    // belong to the baseline.
    objects_ = std::make_unique<HostObjects>();
    baseline_ = GLCensus::Take();
  }

  void TearDown() override {
    // Runs after a failed SetUp too, so the context may be missing. Without a current context none
    // of the GL calls below may be made.
    if (!context_ || !context_->MakeCurrent()) return;
    // Unbinds everything before the objects are deleted.
    HostObjects::Reset();
    objects_.reset();
    input_.reset();
    output_.reset();
    readTarget_.reset();
  }

  // One plugMain call as a fussy host makes it: foreign state set, the host's frame
  // buffers and a viewport off the origin bound, then everything checked.
  uint64_t Guarded(const std::string& what, const std::function<uint64_t()>& call) {
    // The state is set afresh for every call, so damage done by one call is reported under its own
    // name and does not carry over to the next.
    const std::vector<int>& units = kAllUnits;
    output_->Bind();
    // Bound after the output, so that the draw and read bindings differ. A call that puts both
    // back with a single GL_FRAMEBUFFER bind is then caught.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readTarget_->fbo());
    // Centred in the 96 by 54 output: 4 + 88 + 4 pixels across and 2 + 50 + 2 up. Frame reads back
    // the same rectangle, so the numbers must change together.
    glViewport(4, 2, 88, 50);
    glUseProgram(0);
    const Snapshot expected = objects_->Apply(units);
    // Any error raised by the settings is taken here, so that it is not blamed on the call that
    // follows.
    EXPECT_EQ(TakeGLError(), 0u) << "the host's own settings for " << what;
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    const uint64_t answer = call();
    // Must come before HostObjects::Capture, which leaves unit 0 active and would hide a call that
    // returned with another unit active.
    const noxtest::HostGLState after = noxtest::HostGLState::Capture();
    const Snapshot found = HostObjects::Capture(units);
    EXPECT_TRUE(noxtest::HostStateRestored(before, after)) << what;
    const std::string changes = Changes(expected, found);
    // Not fatal, like the check above, so the session goes on and every call that misbehaves is
    // reported.
    EXPECT_TRUE(changes.empty()) << what << " changed the host's state:" << changes;
    ++calls_;
    return answer;
  }

  uint64_t Frame(void* instance, const std::string& what) {
    const uint64_t answer = Guarded(what, [&] {
      const ffgl::TextureDesc desc = input_->Desc();
      // The inputs array holds pointers to descriptors that are not const, so the call gets a
      // local copy. The copy, the array and the data all live until the call has returned.
      ffgl::TextureDesc copy = desc;
      ffgl::TextureDesc* inputs[1] = {&copy};
      const ffgl::ProcessOpenGLData data{1, inputs, output_->fbo()};
      return plugin_->ProcessOpenGL(instance, data);
    });
    // Reads only the viewport's rectangle as set by Guarded, and does so after Guarded has
    // finished, so the readback cannot disturb the state being compared.
    const std::vector<uint8_t> pixels = hostkit::ReadPixelsRGBA8(output_->fbo(), 4, 2, 88, 50);
    noxtest::ExpectValidPremultiplied(pixels, 88, what);
    return answer;
  }

  uint64_t Set(void* instance, const char* name, float value) {
    return Guarded(std::string("set ") + name,
                   [&] { return plugin_->SetParameter(instance, table_.Index(name), value); });
  }

  // Declared first and therefore destroyed last, after the members that hold GL objects.
  std::unique_ptr<hostkit::GLContext> context_;
  std::shared_ptr<hostkit::PluginLibrary> plugin_;
  ParameterTable table_;
  std::unique_ptr<hostkit::OutputTarget> output_;
  std::unique_ptr<hostkit::OutputTarget> readTarget_;
  std::unique_ptr<hostkit::InputTexture> input_;
  std::unique_ptr<HostObjects> objects_;
  GLCensus baseline_;
  int calls_ = 0;
};

// Turns the plug-in's integer answer into an instance handle; the failure code becomes null, which
// the callers assert against.
void* Handle(uint64_t answer) {
  return answer == ffgl::kFail ? nullptr : reinterpret_cast<void*>(static_cast<uintptr_t>(answer));
}

// Every kind of call of a host session, each frame on a different route.
TEST_F(HostHygieneTest, EveryCallLeavesTheHostStateAlone) {
  const hostkit::PluginLibrary& p = *plugin_;
  // Comes before any initialise on purpose: a host may do this, and only the state is checked, not
  // the answer.
  Guarded("de-initialise", [&] { return p.DeInitialise(); });
  // Guarded needs an integer answer, so the pointer is reduced to one.
  Guarded("information", [&] { return p.Info() ? 0 : ffgl::kFail; });
  EXPECT_EQ(Guarded("parameter count", [&] { return p.ParameterCount(); }),
            table_.records().size());
  EXPECT_EQ(Guarded("initialise", [&] { return p.Initialise(); }), ffgl::kSuccess);
  const ffgl::Viewport viewport{0, 0, 96, 54};
  void* a = Handle(Guarded("instantiate", [&] { return p.Instantiate(viewport); }));
  ASSERT_NE(a, nullptr);
  // Upright where the first is wide, so two instances with different sizes are alive together.
  void* b = Handle(Guarded("instantiate a second", [&] { return p.Instantiate({0, 0, 54, 96}); }));
  ASSERT_NE(b, nullptr);
  Guarded("host information", [&] { return p.SetHostInfo(a, "Hygiene", "1.0"); });
  Guarded("connect", [&] { return p.Connect(a); });

  struct Route {
    const char* name;
    // Only the named settings are changed and all routes use the same instance, so the rest
    // carries over: "debris" still runs at Render_Scale 1 from the route before it, and "debris
    // scaled" keeps Debris at 1. Reordering the routes changes what they cover.
    std::vector<std::pair<const char*, float>> settings;
  };
  // Going by the route names, Render_Scale is a choice and not a factor: 1 draws directly, 2 at
  // 75% and 3 at 50%.
  const Route routes[] = {
      {"direct", {{"Render_Scale", 1.0f}}},
      {"scaled 50%", {{"Render_Scale", 3.0f}}},
      {"scaled 75%, luma key, full frame",
       {{"Render_Scale", 2.0f}, {"Mask_Source", 1.0f}, {"Scope", 0.0f}}},
      {"reveal with Studio 3D",
       {{"Render_Scale", 1.0f},
        {"Scope", 1.0f},
        {"Motion_Mode", 1.0f},
        {"Studio_3D", 1.0f},
        {"Volume_3D", 1.0f}}},
      {"debris", {{"Material", 2.0f}, {"Debris", 1.0f}}},
      {"debris scaled", {{"Material", 11.0f}, {"Render_Scale", 3.0f}}},
  };
  // Moves on by a sixtieth of a second per frame and never back: after six routes of two frames it
  // stands at 10.2.
  double time = 10.0;
  for (const Route& route : routes) {
    for (const auto& setting : route.settings) Set(a, setting.first, setting.second);
    // The first frame of a route may have to create what it needs, and the second may find it
    // ready; both must leave the state alone.
    for (int frame = 0; frame < 2; ++frame) {
      time += 1.0 / 60.0;
      Guarded("set time", [&] { return p.SetTime(a, time); });
      Guarded("beat", [&] { return p.SetBeatInfo(a, 128.0f, float(frame) * 0.3f); });
      EXPECT_EQ(Frame(a, std::string("frame, ") + route.name), ffgl::kSuccess);
    }
  }
  // This instance has been given no time, beat or parameter, so it draws with what it started
  // with.
  EXPECT_EQ(Frame(b, "frame of the second instance"), ffgl::kSuccess);
  // No inputs and a null array: leaving early must put the state back as well.
  Guarded("refused frame", [&] {
    const ffgl::ProcessOpenGLData empty{0, nullptr, output_->fbo()};
    return p.ProcessOpenGL(a, empty);
  });
  // The instance is now told 54 by 96, while Guarded keeps the same output and viewport; the next
  // frame must still succeed.
  Guarded("resize", [&] { return p.Resize(a, ffgl::Viewport{0, 0, 54, 96}); });
  EXPECT_EQ(Frame(a, "frame after resize"), ffgl::kSuccess);
  Guarded("disconnect", [&] { return p.Disconnect(a); });
  EXPECT_EQ(Guarded("de-instantiate", [&] { return p.DeInstantiate(a); }), ffgl::kSuccess);
  // Whatever the two instances share has to outlive the first one.
  EXPECT_EQ(Frame(b, "frame after the other instance left"), ffgl::kSuccess);
  EXPECT_EQ(Guarded("de-instantiate the second", [&] { return p.DeInstantiate(b); }),
            ffgl::kSuccess);
  EXPECT_EQ(Guarded("de-initialise", [&] { return p.DeInitialise(); }), ffgl::kSuccess);

  // Counted after the last de-initialise, when objects shared between instances must be gone too.
  const GLCensus left = GLCensus::Take().Since(baseline_);
  EXPECT_EQ(left.Total(), 0u) << left.Describe();
  // As written the session makes 67 guarded calls: 8 before the routes, 14 parameter changes, 12
  // frames of 3 calls each, and 9 after. Nothing asserts this number.
  std::printf("hygiene: %d calls checked, %zu GL objects left\n", calls_, left.Total());
}

}  // namespace
}  // namespace reliability
