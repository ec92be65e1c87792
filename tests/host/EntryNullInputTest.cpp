// Hostile calls a host can make: a null instance handle on codes that act on an
// instance, a null structure pointer on codes that take a structure, and structures
// whose own pointers are null. Each answers FAIL (or, where noted, a harmless answer)
// and leaves the plug-in working.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "FFGLTypes.h"
#include "InstanceFixture.h"
#include "PluginLibrary.h"

namespace {

using hosttest::InstanceTest;

struct NullPointerCase {
  const char* name;
  uint32_t code;
  bool onInstance;    // the code acts on an instance (else it is answered without one)
  uint64_t expected;  // FAIL, or null for the codes whose answer is a text pointer
};

void PrintTo(const NullPointerCase& c, std::ostream* out) { *out << c.name; }

class NullStructureTest : public InstanceTest,
                          public ::testing::WithParamInterface<NullPointerCase> {};

TEST_P(NullStructureTest, NullStructurePointerFails) {
  const NullPointerCase& c = GetParam();
  // Both with the instance and without one: neither may reach through the pointer.
  EXPECT_EQ(plugin_->Call(c.code, 0, handle()), c.expected) << "with an instance";
  EXPECT_EQ(plugin_->Call(c.code, 0, nullptr), c.expected) << "without an instance";
  // The instance still answers afterwards.
  EXPECT_EQ(plugin_->InputStatus(handle(), 0), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, NullStructureTest,
    ::testing::Values(
        NullPointerCase{"SetParameter8", ffgl::kSetParameter, true, ffgl::kFail},
        NullPointerCase{"SetTime20", ffgl::kSetTime, true, ffgl::kFail},
        NullPointerCase{"Resize23", ffgl::kResize, true, ffgl::kFail},
        NullPointerCase{"ElementName35", ffgl::kGetElementName, false, 0},
        NullPointerCase{"ElementValue36", ffgl::kGetElementValue, false, ffgl::kFail},
        NullPointerCase{"SetElementValue37", ffgl::kSetElementValue, true, ffgl::kFail},
        NullPointerCase{"BeatInfo38", ffgl::kSetBeatInfo, true, ffgl::kFail},
        NullPointerCase{"HostInfo39", ffgl::kSetHostInfo, true, ffgl::kFail},
        NullPointerCase{"Range41", ffgl::kGetRange, false, ffgl::kFail},
        NullPointerCase{"Thumbnail42", ffgl::kGetThumbnail, false, ffgl::kFail},
        NullPointerCase{"FileExtension44", ffgl::kGetFileExtension, false, 0},
        NullPointerCase{"ParameterEvents46", ffgl::kGetParameterEvents, true, ffgl::kFail},
        NullPointerCase{"ElementIndex48", ffgl::kGetElementIndex, false, ffgl::kFail},
        NullPointerCase{"Group50", ffgl::kGetParameterGroup, false, ffgl::kFail},
        NullPointerCase{"DisplayName51", ffgl::kGetParameterDisplayName, true, ffgl::kFail},
        NullPointerCase{"ProcessOpenGL17", ffgl::kProcessOpenGL, true, ffgl::kFail},
        NullPointerCase{"Instantiate18", ffgl::kInstantiateGL, false, ffgl::kFail}),
    [](const auto& info) { return std::string(info.param.name); });

// Every code that acts on an instance, with a valid structure but a null handle.
struct NullHandleCase {
  const char* name;
  uint32_t code;
};

void PrintTo(const NullHandleCase& c, std::ostream* out) { *out << c.name; }

class NullHandleTest : public InstanceTest, public ::testing::WithParamInterface<NullHandleCase> {
 protected:
  // A structure large enough and valid for every code below.
  union AnyStructure {
    ffgl::SetParameterData setParameter;
    double time;
    ffgl::Viewport viewport;
    ffgl::SetElementValueData elementValue;
    ffgl::BeatInfo beat;
    ffgl::HostInfo host;
    ffgl::ParamEventsData events;
    ffgl::TextBufferData text;
    ffgl::ProcessOpenGLData frame;
  };
};

TEST_P(NullHandleTest, NullHandleFails) {
  const NullHandleCase& c = GetParam();
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  ffgl::ParamEvent events[2] = {};
  ffgl::TextureDesc input{hosttest::kWidth, hosttest::kHeight, hosttest::kWidth, hosttest::kHeight,
                          0};
  ffgl::TextureDesc* inputs[1] = {&input};

  AnyStructure s;
  std::memset(&s, 0, sizeof s);
  switch (c.code) {
    case ffgl::kSetParameter:
      s.setParameter.index = 0;
      s.setParameter.value.floatBits =
          static_cast<uint32_t>(hostkit::PluginLibrary::FloatBits(0.5f));
      break;
    case ffgl::kSetTime:
      s.time = 1.0;
      break;
    case ffgl::kResize:
      s.viewport = ffgl::Viewport{0, 0, 32, 32};
      break;
    case ffgl::kSetElementValue:
      s.elementValue = ffgl::SetElementValueData{17, 0, 1.0f};
      break;
    case ffgl::kSetBeatInfo:
      s.beat = ffgl::BeatInfo{128.0f, 0.5f};
      break;
    case ffgl::kSetHostInfo:
      s.host = ffgl::HostInfo{"host", "1.0"};
      break;
    case ffgl::kGetParameterEvents:
      s.events = ffgl::ParamEventsData{2, events};
      break;
    case ffgl::kGetParameterDisplayName:
      s.text = ffgl::TextBufferData{0, buffer, sizeof buffer};
      break;
    case ffgl::kProcessOpenGL:
      s.frame = ffgl::ProcessOpenGLData{1, inputs, 0};
      break;
    default:
      break;  // codes whose input is a plain number: 0 is a valid index or capability
  }
  const bool takesStructure =
      c.code == ffgl::kSetParameter || c.code == ffgl::kSetTime || c.code == ffgl::kResize ||
      c.code == ffgl::kSetElementValue || c.code == ffgl::kSetBeatInfo ||
      c.code == ffgl::kSetHostInfo || c.code == ffgl::kGetParameterEvents ||
      c.code == ffgl::kGetParameterDisplayName || c.code == ffgl::kProcessOpenGL;
  const uint64_t answer =
      takesStructure ? plugin_->CallWith(c.code, &s, nullptr) : plugin_->Call(c.code, 0, nullptr);
  EXPECT_EQ(answer, ffgl::kFail);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, NullHandleTest,
    ::testing::Values(NullHandleCase{"ParameterDisplay7", ffgl::kGetParameterDisplay},
                      NullHandleCase{"SetParameter8", ffgl::kSetParameter},
                      NullHandleCase{"GetParameter9", ffgl::kGetParameter},
                      NullHandleCase{"InputStatus16", ffgl::kGetInputStatus},
                      NullHandleCase{"ProcessOpenGL17", ffgl::kProcessOpenGL},
                      NullHandleCase{"DeInstantiate19", ffgl::kDeInstantiateGL},
                      NullHandleCase{"SetTime20", ffgl::kSetTime},
                      NullHandleCase{"Connect21", ffgl::kConnect},
                      NullHandleCase{"Disconnect22", ffgl::kDisconnect},
                      NullHandleCase{"Resize23", ffgl::kResize},
                      NullHandleCase{"SetElementValue37", ffgl::kSetElementValue},
                      NullHandleCase{"BeatInfo38", ffgl::kSetBeatInfo},
                      NullHandleCase{"HostInfo39", ffgl::kSetHostInfo},
                      NullHandleCase{"SampleRate40", ffgl::kSetSampleRate},
                      NullHandleCase{"ParameterEvents46", ffgl::kGetParameterEvents},
                      NullHandleCase{"EnableCapability49", ffgl::kEnablePluginCap},
                      NullHandleCase{"DisplayName51", ffgl::kGetParameterDisplayName}),
    [](const auto& info) { return std::string(info.param.name); });

// Structures that are present but carry null pointers of their own.
TEST_F(InstanceTest, FrameWithoutInputArrayFails) {
  ffgl::ProcessOpenGLData frame{1, nullptr, 0};
  EXPECT_EQ(plugin_->ProcessOpenGL(handle(), frame), ffgl::kFail);
}

TEST_F(InstanceTest, FrameWithNullFirstInputFails) {
  ffgl::TextureDesc* inputs[1] = {nullptr};
  ffgl::ProcessOpenGLData frame{1, inputs, 0};
  EXPECT_EQ(plugin_->ProcessOpenGL(handle(), frame), ffgl::kFail);
}

TEST_F(InstanceTest, HostInfoWithNullTextsIsHarmless) {
  const ffgl::HostInfo cases[] = {{nullptr, nullptr}, {"host", nullptr}, {nullptr, "1.0"}};
  for (const ffgl::HostInfo& info : cases) {
    // A missing text is an empty one: the message is stored and answered like any other.
    EXPECT_EQ(plugin_->CallWith(ffgl::kSetHostInfo, &info, handle()), ffgl::kSuccess);
  }
  EXPECT_EQ(plugin_->SetHostInfo(handle(), "host", "1.0"), ffgl::kSuccess);
}

TEST_F(InstanceTest, DisplayNameIntoNullBufferWritesNothing) {
  ffgl::TextBufferData data{0, nullptr, 16};
  EXPECT_EQ(plugin_->CallWith(ffgl::kGetParameterDisplayName, &data, handle()), ffgl::kFail);
}

TEST_F(InstanceTest, GroupIntoNullBufferIsHarmless) {
  ffgl::TextBufferData data{0, nullptr, 16};
  EXPECT_EQ(plugin_->CallWith(ffgl::kGetParameterGroup, &data, nullptr), ffgl::kFail);
}

TEST_F(InstanceTest, EventsWithCountButNoArrayOnlyCounts) {
  ffgl::ParamEventsData data{5, nullptr};
  EXPECT_EQ(plugin_->ParameterEvents(handle(), &data), ffgl::kSuccess);
  EXPECT_EQ(data.count, 0u);
}

}  // namespace
