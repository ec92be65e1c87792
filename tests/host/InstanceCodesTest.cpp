// Codes that act on one instance: parameter values, option numbers, element values,
// display texts, parameter events and the host's time, beat and viewport messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "FFGLTypes.h"
#include "HostGLState.h"
#include "InstanceFixture.h"
#include "OutputTarget.h"
#include "PluginLibrary.h"

namespace {

using hostkit::PluginLibrary;
using hosttest::InstanceTest;

// The tests drive one instance through plugin_ and compare each integer answer with an ffgl code,
// or unpack it into a float or text first. These constants are indexes into the plug-in's
// parameter list, which has 27 entries, so 0 to 26 are valid. Inserting a parameter ahead of one
// of them shifts it, along with the bare indexes 7, 11, 13 and 21 used further down. Several tests
// also rely on starting values: 0.42 for kSize, 1 for kScope and 0 for kRenderScale.
constexpr uint32_t kSize = 0;
constexpr uint32_t kDepth = 1;
constexpr uint32_t kMaterial = 17;
constexpr uint32_t kScope = 20;
constexpr uint32_t kRenderScale = 23;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A missing index also reads as 0.0 here, because code 9 answers zero bits for it, so this helper
// cannot tell a missing parameter from one that holds zero.
float Get(const PluginLibrary& plugin, void* handle, uint32_t index) {
  return PluginLibrary::AsFloat(plugin.GetParameter(handle, index));
}

TEST_F(InstanceTest, InstantiationAndDeInstantiationLeaveHostStateAlone) {
  std::string error;
  auto target = hostkit::OutputTarget::Create(hosttest::kWidth, hosttest::kHeight, &error);
  ASSERT_TRUE(target) << error;
  target->Bind();
  // One snapshot serves both comparisons, so de-instantiation is measured against the state before
  // the instance existed, not against whatever instantiation left behind.
  const noxtest::HostGLState before = noxtest::HostGLState::Capture();
  const uint64_t handle = plugin_->Instantiate(ffgl::Viewport{0, 0, 64, 48});
  ASSERT_NE(handle, ffgl::kFail);
  // Both failure forms must stop the test here, since the answer is turned into a pointer below
  // and handed back to the plug-in.
  ASSERT_NE(handle, 0u);
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()))
      << "after code 18";
  void* instance = reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
  EXPECT_EQ(plugin_->DeInstantiate(instance), ffgl::kSuccess);
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()))
      << "after code 19";
}

TEST_F(InstanceTest, InputStatusAcceptsOnlyInputZero) {
  struct Case {
    uint32_t input;
    uint64_t expected;
  };
  // Input 1 is the first index past the end, and 0xFFFFFFFF is what -1 becomes as an unsigned
  // number, which a signed comparison would take for a small index.
  for (const Case& c :
       {Case{0, 1}, Case{1, ffgl::kFail}, Case{2, ffgl::kFail}, Case{0xFFFFFFFFu, ffgl::kFail}}) {
    SCOPED_TRACE("input " + std::to_string(c.input));
    EXPECT_EQ(plugin_->InputStatus(handle(), c.input), c.expected);
  }
}

TEST_F(InstanceTest, NoCapabilityCanBeEnabled) {
  for (uint32_t capability : {0u, 5u, 10u, 11u, 16u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(capability);
    EXPECT_EQ(plugin_->EnableCapability(handle(), capability), ffgl::kFail);
  }
}

TEST_F(InstanceTest, UnknownCodesFailOnAnInstance) {
  // Several of these sit right beside codes that other tests here use: 1 and 3 around 2, 30 before
  // 31, and 52 after 51.
  for (uint32_t code : {1u, 3u, 11u, 12u, 14u, 24u, 27u, 30u, 52u, 1000u}) {
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_EQ(plugin_->Call(code, 0, handle()), ffgl::kFail);
  }
}

// The host sends an option's number as a float (code 8 takes the float path); a number
// outside the list selects the first option. Hostile numbers must not reach a
// float-to-integer conversion.
TEST_F(InstanceTest, OptionParameterTakesOptionNumbers) {
  struct Case {
    const char* name;
    float sent;
    float readBack;
  };
  // The accepted numbers run from 0 to 3: 3.0 is kept while 4.0 falls back to 0. Keeping 1.5 shows
  // that the number is checked against the range but not rounded. NaN needs its own case because
  // every ordered comparison with it is false, so a test for "below 0 or too large" would let it
  // through.
  const Case cases[] = {
      {"third option", 2.0f, 2.0f},
      {"last option", 3.0f, 3.0f},
      {"fraction keeps value", 1.5f, 1.5f},
      {"beyond the list", 7.0f, 0.0f},
      {"just beyond", 4.0f, 0.0f},
      {"minus one", -1.0f, 0.0f},
      {"NaN", kNaN, 0.0f},
      {"infinity", kInf, 0.0f},
      {"minus infinity", -kInf, 0.0f},
      {"huge", 1e30f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is success even when the number is replaced, so only reading the value back shows
    // the fallback. The order of the cases matters too: 7.0 follows a stored 1.5, so reading 0
    // proves that the fallback overwrites the old value.
    EXPECT_EQ(plugin_->SetParameter(handle(), kRenderScale, c.sent), ffgl::kSuccess);
    EXPECT_EQ(Get(*plugin_, handle(), kRenderScale), c.readBack);
  }
}

TEST_F(InstanceTest, RangeParameterStoresWhatTheHostSends) {
  // Nothing is clamped, and the float comes back bit for bit, which is why exact equality is used
  // below.
  for (float value : {7.0f, -3.0f, 0.5f, 1e9f}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(plugin_->SetParameter(handle(), kDepth, value), ffgl::kSuccess);
    EXPECT_EQ(Get(*plugin_, handle(), kDepth), value);
  }
}

// The values are not read back and compared, because NaN is unequal even to itself. The display
// text is checked instead: it must exist and stay within 16 characters.
TEST_F(InstanceTest, HostileRangeValuesAreAccepted) {
  for (float value : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(plugin_->SetParameter(handle(), kSize, value), ffgl::kSuccess);
    const char* display = PluginLibrary::AsText(plugin_->ParameterDisplay(handle(), kSize));
    ASSERT_NE(display, nullptr);
    EXPECT_LE(std::strlen(display), 16u);
  }
}

TEST_F(InstanceTest, ParameterIndexOutOfRange) {
  // 27 is the first index past the end. 0xFFFFFFFF would wrap to 0 if a bounds check added one to
  // it.
  for (uint32_t index : {27u, 28u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("index " + std::to_string(index));
    EXPECT_EQ(plugin_->SetParameter(handle(), index, 0.5f), ffgl::kFail) << "code 8";
    // Code 9 has no separate failure answer, since its result is read as the bits of a float.
    EXPECT_EQ(plugin_->GetParameter(handle(), index), 0u) << "code 9: the bits of 0.0";
    EXPECT_EQ(plugin_->ParameterDisplay(handle(), index), ffgl::kFail) << "code 7";
    EXPECT_EQ(plugin_->ElementCount(index, handle()), ffgl::kFail) << "code 31";
    EXPECT_EQ(plugin_->ElementName(index, 0, handle()), 0u) << "code 35";
    EXPECT_EQ(plugin_->ElementValue(index, 0, handle()), ffgl::kFail) << "code 36";
    EXPECT_EQ(plugin_->SetElementValue(handle(), index, 0, 1.0f), ffgl::kFail) << "code 37";
    EXPECT_EQ(plugin_->Visibility(index, handle()), ffgl::kFail) << "code 45";
  }
  // Nothing else moved.
  EXPECT_EQ(Get(*plugin_, handle(), kSize), 0.42f);
  EXPECT_EQ(Get(*plugin_, handle(), kRenderScale), 0.0f);
}

TEST_F(InstanceTest, DisplayTextIsPrintfCutToSixteen) {
  struct Case {
    float value;
    const char* text;
  };
  // With six decimals, 1e9 prints as 1000000000.000000, which is 17 characters, so the last zero
  // is cut. The other values are shorter and stay whole, and all four are exact in binary, so no
  // rounding shows.
  for (const Case& c : {Case{0.5f, "0.500000"}, Case{1e9f, "1000000000.00000"},
                        Case{-2.25f, "-2.250000"}, Case{0.0f, "0.000000"}}) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(plugin_->SetParameter(handle(), kSize, c.value), ffgl::kSuccess);
    const char* display = PluginLibrary::AsText(plugin_->ParameterDisplay(handle(), kSize));
    ASSERT_NE(display, nullptr);
    EXPECT_STREQ(display, c.text);
  }
}

TEST_F(InstanceTest, ElementValuesBelongToTheInstance) {
  EXPECT_EQ(plugin_->SetElementValue(handle(), kMaterial, 3, 42.0f), ffgl::kSuccess);
  EXPECT_EQ(PluginLibrary::AsFloat(plugin_->ElementValue(kMaterial, 3, handle())), 42.0f);
  // A null handle addresses the prototype, where element 3 must still hold 3 after the instance's
  // copy became 42.
  EXPECT_EQ(PluginLibrary::AsFloat(plugin_->ElementValue(kMaterial, 3, nullptr)), 3.0f)
      << "the prototype keeps its registered value";
  EXPECT_EQ(plugin_->SetElementValue(handle(), kMaterial, 12, 1.0f), ffgl::kFail);
  EXPECT_EQ(plugin_->SetElementValue(handle(), kScope, 0xFFFFFFFFu, 1.0f), ffgl::kFail);
  // The parameter exists here, but element 1 does not.
  EXPECT_EQ(plugin_->SetElementValue(handle(), kSize, 1, 1.0f), ffgl::kFail);
}

TEST_F(InstanceTest, InstanceChangesReachNeitherPrototypeNorOtherInstances) {
  ASSERT_EQ(plugin_->SetParameter(handle(), kSize, 0.9f), ffgl::kSuccess);
  ASSERT_EQ(plugin_->SetParameter(handle(), kScope, 0.0f), ffgl::kSuccess);
  EXPECT_EQ(PluginLibrary::AsFloat(plugin_->ParameterDefault(kSize)), 0.42f);
  EXPECT_EQ(PluginLibrary::AsFloat(plugin_->ParameterDefault(kScope)), 1.0f);

  std::string error;
  // Created after the changes above, so a value that had leaked into the prototype would show up
  // as this instance's starting value.
  auto other = hostkit::PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, 32, 32}, &error);
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(Get(*plugin_, other->handle(), kSize), 0.42f);
  EXPECT_EQ(Get(*plugin_, other->handle(), kScope), 1.0f);
  EXPECT_EQ(Get(*plugin_, handle(), kSize), 0.9f);
}

TEST_F(InstanceTest, ParameterEventsAreAlwaysEmpty) {
  // A real change comes first, so there is something that could have been reported as an event.
  ASSERT_EQ(plugin_->SetParameter(handle(), kSize, 0.8f), ffgl::kSuccess);
  ffgl::ParamEvent events[4];
  std::memset(events, 0xAB, sizeof events);
  // The count works both ways: it goes in as the room in the array, 4, and must come back as the
  // number of events, 0.
  ffgl::ParamEventsData data{4, events};
  EXPECT_EQ(plugin_->ParameterEvents(handle(), &data), ffgl::kSuccess);
  EXPECT_EQ(data.count, 0u);
  for (const ffgl::ParamEvent& event : events) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&event);
    // Comparing raw bytes with the 0xAB fill catches a write of zeros as well, and covers any
    // padding.
    for (size_t b = 0; b < sizeof event; ++b) EXPECT_EQ(bytes[b], 0xAB) << "entry written";
  }

  ffgl::ParamEventsData none{0, events};
  EXPECT_EQ(plugin_->ParameterEvents(handle(), &none), ffgl::kSuccess);
  EXPECT_EQ(none.count, 0u);

  // The count claims 77 entries with no array behind it, so the call must reset the count without
  // following the pointer.
  ffgl::ParamEventsData countOnly{77, nullptr};
  EXPECT_EQ(plugin_->ParameterEvents(handle(), &countOnly), ffgl::kSuccess);
  EXPECT_EQ(countOnly.count, 0u);
}

// Code 51 copies the first min(length, size) bytes and nothing else: no terminating
// NUL, the rest of the buffer as the host prepared it.
TEST_F(InstanceTest, DisplayNameCopyRules) {
  struct Case {
    const char* name;
    uint32_t index;
    uint32_t size;
    const char* copied;
  };
  const Case cases[] = {
      {"cut to the buffer", kRenderScale, 5, "Rende"},
      {"exact length", kRenderScale, 12, "Render Scale"},
      {"room to spare", kRenderScale, 31, "Render Scale"},
      {"one byte", kRenderScale, 1, "R"},
      {"effect parameter", 7, 20, "Volume 3D"},
      {"no underscore", kSize, 20, "Size"},
      {"two words", 21, 20, "Mask Source"},
      {"framework parameter", 11, 20, "Motion Sens"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(plugin_->ParameterDisplayName(handle(), c.index, buffer, c.size), ffgl::kSuccess);
    std::string expected(c.copied);
    // Pads the expectation to the full 32 bytes: "Rende" is followed by 27 x's and "Render Scale"
    // by 20, so a stray NUL or a write past the size fails the comparison.
    expected += std::string(sizeof buffer - expected.size(), 'x');
    // The explicit length is required, as the buffer need not contain a NUL.
    EXPECT_EQ(std::string(buffer, sizeof buffer), expected);
  }
}

TEST_F(InstanceTest, DisplayNameIntoEmptyBufferFails) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // A size of 0 is refused outright and not treated as a successful copy of no bytes.
  EXPECT_EQ(plugin_->ParameterDisplayName(handle(), 0, buffer, 0), ffgl::kFail);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
}

TEST_F(InstanceTest, DisplayNameOfMissingIndexWritesNothing) {
  for (uint32_t index : {27u, 0xFFFFFFFFu}) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(plugin_->ParameterDisplayName(handle(), index, buffer, sizeof buffer), ffgl::kFail);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
  }
}

// Time, beat, host and viewport messages are stored for the next frame and answer 0,
// whatever the numbers.
TEST_F(InstanceTest, HostMessagesAnswerSuccess) {
  const double doubleNaN = std::numeric_limits<double>::quiet_NaN();
  // The times include a step backwards, from 1.5 to -5, which must be accepted like the rest.
  for (double t : {0.0, 1.5, -5.0, 1e12, doubleNaN}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(plugin_->SetTime(handle(), t), ffgl::kSuccess);
  }
  EXPECT_EQ(plugin_->SetBeatInfo(handle(), 128.0f, 0.25f), ffgl::kSuccess);
  EXPECT_EQ(plugin_->SetBeatInfo(handle(), kNaN, -kInf), ffgl::kSuccess);
  EXPECT_EQ(plugin_->SetHostInfo(handle(), "Reference Host", "2.1.0"), ffgl::kSuccess);
  EXPECT_EQ(plugin_->SetHostInfo(handle(), "", ""), ffgl::kSuccess);
  EXPECT_EQ(plugin_->SetSampleRate(handle(), 48000), ffgl::kSuccess);
  EXPECT_EQ(plugin_->Resize(handle(), ffgl::Viewport{0, 0, 128, 96}), ffgl::kSuccess);
  // Connect and Disconnect are each sent twice in a row, so a repeated message must succeed as
  // well.
  EXPECT_EQ(plugin_->Connect(handle()), ffgl::kSuccess);
  EXPECT_EQ(plugin_->Connect(handle()), ffgl::kSuccess);
  EXPECT_EQ(plugin_->Disconnect(handle()), ffgl::kSuccess);
  EXPECT_EQ(plugin_->Disconnect(handle()), ffgl::kSuccess);
}

// Code 2 destroys only the prototype; a live instance keeps answering, and codes that
// consult the prototype bring it back.
TEST_F(InstanceTest, InstanceOutlivesDeInitialise) {
  // 0.7 differs from the default 0.42, so the read after DeInitialise shows that the value lives
  // in the instance and was not reset.
  ASSERT_EQ(plugin_->SetParameter(handle(), kSize, 0.7f), ffgl::kSuccess);
  EXPECT_EQ(plugin_->DeInitialise(), ffgl::kSuccess);
  EXPECT_EQ(Get(*plugin_, handle(), kSize), 0.7f);
  EXPECT_EQ(plugin_->SetParameter(handle(), kRenderScale, 2.0f), ffgl::kSuccess);
  EXPECT_EQ(Get(*plugin_, handle(), kRenderScale), 2.0f);
  EXPECT_EQ(plugin_->ParameterDisplayNameText(handle(), 13), "Studio 3D");
  // This call takes no handle, so the count cannot come from the surviving instance.
  EXPECT_EQ(plugin_->ParameterCount(), 27u);
}

}  // namespace
