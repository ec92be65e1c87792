// Code 46 with something pending, and connection order, through the entry in this
// process: the instance comes from code 18 like a host's, and the test raises events on
// its records the way an effect that changes them at run time would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GLTest.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "host/CFFGLPlugin.h"
#include "host/PlugMain.h"

namespace {

// Drives one instance through DispatchPlugMain, the entry a host calls. SetUp instantiates and
// keeps the answer in handle_, which the tests pass back with each later call and also use
// directly as a CFFGLPlugin. The event tests change records on that object and then read the
// result with Events. Reading into an array clears what was read, so the order of reads within a
// test matters, while PendingCount passes no array and leaves everything pending.
class PendingEventsTest : public noxtest::GLTest {
 protected:
  void SetUp() override {
    noxtest::GLTest::SetUp();
    if (HasFatalFailure()) return;
    ffgl::Viewport viewport{0, 0, 64, 36};
    const uint64_t answer =
        DispatchPlugMain(ffgl::kInstantiateGL, reinterpret_cast<uintptr_t>(&viewport), nullptr);
    ASSERT_NE(answer, ffgl::kFail);
    handle_ = reinterpret_cast<void*>(static_cast<uintptr_t>(answer));
  }
  void TearDown() override {
    // Still null when SetUp stopped before storing the answer, since TearDown runs in that case
    // too.
    if (handle_) {
      EXPECT_EQ(DispatchPlugMain(ffgl::kDeInstantiateGL, 0, handle_), ffgl::kSuccess);
    }
  }
  CFFGLPlugin& plugin() { return *static_cast<CFFGLPlugin*>(handle_); }
  uint64_t Events(ffgl::ParamEventsData* data) {
    return DispatchPlugMain(ffgl::kGetParameterEvents, reinterpret_cast<uintptr_t>(data), handle_);
  }
  uint32_t PendingCount() {
    // With a null array the incoming count is no limit: 0 goes in and the number pending comes
    // back.
    ffgl::ParamEventsData data{0, nullptr};
    EXPECT_EQ(Events(&data), ffgl::kSuccess);
    return data.count;
  }

  void* handle_ = nullptr;
};

TEST_F(PendingEventsTest, EntriesAreSixteenBytesInRecordOrderAndClearedWhenRead) {
  static_assert(sizeof(ffgl::ParamEvent) == 16, "index, 4 bytes of padding, 64-bit flags");
  // Raised as 7 and then 3, but read back below as 3 and then 7. The rename accounts for flag
  // value 2.
  plugin().SetParamDisplayName(7, "Renamed", true);
  plugin().RaiseParamEvent(3, 1u);
  EXPECT_EQ(PendingCount(), 2u) << "a null array only counts";
  EXPECT_EQ(PendingCount(), 2u) << "counting clears nothing";

  ffgl::ParamEvent events[4];
  // A known fill makes a stray write visible: two events go into four entries, so the last two, 32
  // bytes, must still hold 0xAB.
  std::memset(events, 0xAB, sizeof events);
  ffgl::ParamEventsData data{4, events};
  ASSERT_EQ(Events(&data), ffgl::kSuccess);
  ASSERT_EQ(data.count, 2u);
  EXPECT_EQ(events[0].index, 3u);
  EXPECT_EQ(events[0].flags, 1u);
  EXPECT_EQ(events[1].index, 7u);
  EXPECT_EQ(events[1].flags, 2u);
  // Entries past the written ones are left as the host prepared them.
  uint8_t untouched[2 * sizeof(ffgl::ParamEvent)];
  std::memset(untouched, 0xAB, sizeof untouched);
  EXPECT_EQ(std::memcmp(&events[2], untouched, sizeof untouched), 0);
  EXPECT_EQ(PendingCount(), 0u) << "read events are cleared";
}

TEST_F(PendingEventsTest, CountLimitsTheEntriesAndTheRestStayPending) {
  plugin().RaiseParamEvent(2, 1u);
  plugin().RaiseParamEvent(5, 2u);
  plugin().RaiseParamEvent(9, 3u);
  ffgl::ParamEvent events[2] = {};
  // The count is the room in the array on the way in and the number written on the way out. With
  // three pending and room for two, 2 and 5 are delivered and 9 stays.
  ffgl::ParamEventsData data{2, events};
  ASSERT_EQ(Events(&data), ffgl::kSuccess);
  ASSERT_EQ(data.count, 2u);
  EXPECT_EQ(events[0].index, 2u);
  EXPECT_EQ(events[1].index, 5u);
  EXPECT_EQ(PendingCount(), 1u);

  // The 99 is a marker that would be overwritten if a count of 0 were treated as room for one
  // entry.
  ffgl::ParamEvent none[1] = {{99u, 99u}};
  ffgl::ParamEventsData zero{0, none};
  ASSERT_EQ(Events(&zero), ffgl::kSuccess);
  EXPECT_EQ(zero.count, 0u) << "a count of 0 writes nothing";
  EXPECT_EQ(none[0].index, 99u);

  data = ffgl::ParamEventsData{2, events};
  ASSERT_EQ(Events(&data), ffgl::kSuccess);
  ASSERT_EQ(data.count, 1u);
  EXPECT_EQ(events[0].index, 9u);
  EXPECT_EQ(events[0].flags, 3u);
}

TEST_F(PendingEventsTest, OnlyARealChangeRaisesAnEvent) {
  const std::string current = plugin().FindParamInfo(4)->displayName;
  plugin().SetParamDisplayName(4, current, true);
  plugin().SetParamVisibility(4, true, true);  // already visible
  EXPECT_EQ(PendingCount(), 0u);
  // The name does change here, so setting the old one again further down is a real change and
  // raises its event.
  plugin().SetParamDisplayName(4, current + "!", false);  // changed, but told not to raise
  EXPECT_EQ(PendingCount(), 0u);
  // Hiding raises 1 and the rename raises 2. They merge into flags 3 on record 4, so one entry is
  // enough to read both.
  plugin().SetParamVisibility(4, false, true);
  plugin().SetParamDisplayName(4, current, true);
  ffgl::ParamEvent events[1] = {};
  ffgl::ParamEventsData data{1, events};
  ASSERT_EQ(Events(&data), ffgl::kSuccess);
  ASSERT_EQ(data.count, 1u);
  EXPECT_EQ(events[0].index, 4u);
  EXPECT_EQ(events[0].flags, 3u) << "both bits on the one record";
}

// Connected by code 21 before the first frame, the frame leaves it connected; code 22
// before de-instantiation leaves nothing for code 19 to disconnect.
TEST_F(PendingEventsTest, ConnectBeforeTheFirstFrameAndDisconnectBeforeTheEnd) {
  EXPECT_FALSE(plugin().Connected());
  EXPECT_EQ(DispatchPlugMain(ffgl::kConnect, 0, handle_), ffgl::kSuccess);
  EXPECT_TRUE(plugin().Connected());

  std::string error;
  const std::vector<uint8_t> pixels(64 * 36 * 4, 200);
  auto input = hostkit::InputTexture::FromRGBA8(64, 36, pixels.data(), &error);
  auto host = hostkit::OutputTarget::Create(64, 36, &error);
  ASSERT_TRUE(input && host) << error;
  host->Bind();
  ffgl::TextureDesc desc = input->Desc();
  // The frame data holds only pointers, so desc and inputs have to outlive the call.
  ffgl::TextureDesc* inputs[1] = {&desc};
  ffgl::ProcessOpenGLData frame{1, inputs, host->fbo()};
  EXPECT_EQ(DispatchPlugMain(ffgl::kProcessOpenGL, reinterpret_cast<uintptr_t>(&frame), handle_),
            ffgl::kSuccess);
  EXPECT_TRUE(plugin().Connected()) << "the frame keeps the host's connection";

  EXPECT_EQ(DispatchPlugMain(ffgl::kDisconnect, 0, handle_), ffgl::kSuccess);
  EXPECT_FALSE(plugin().Connected());
  // A second round shows that a disconnected instance can be connected again, and leaves it
  // disconnected for TearDown.
  EXPECT_EQ(DispatchPlugMain(ffgl::kConnect, 0, handle_), ffgl::kSuccess);
  EXPECT_EQ(DispatchPlugMain(ffgl::kDisconnect, 0, handle_), ffgl::kSuccess);
  EXPECT_FALSE(plugin().Connected());
  // TearDown de-instantiates a disconnected instance.
}

}  // namespace
