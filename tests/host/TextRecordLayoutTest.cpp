// Codes 50 and 51 take a record {index, buffer, size}. Our header puts the buffer
// pointer at byte 8 and the size at byte 16; a host built from a header that declares
// the size first sends the size at byte 8 and the pointer at byte 16. Both must copy
// the text, cut to the size, into the host's buffer and write nothing past it; a
// record that points nowhere a buffer can be answers FAIL and writes nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FFGLTypes.h"
#include "InstanceFixture.h"
#include "PluginLibrary.h"

namespace {

using hosttest::InstanceTest;

// The record as a host whose header declares the size before the pointer lays it out.
struct SizeFirstTextBufferData {
  uint32_t index;
  uint64_t size;
  char* buffer;
};
static_assert(offsetof(SizeFirstTextBufferData, size) == 8, "size at byte 8");
static_assert(offsetof(SizeFirstTextBufferData, buffer) == 16, "pointer at byte 16");
static_assert(sizeof(SizeFirstTextBufferData) == sizeof(ffgl::TextBufferData),
              "both records are 24 bytes");

enum class Layout { PointerFirst, SizeFirst };

// A framework parameter (code 51 copies a non-empty display name for each of them).
constexpr uint32_t kMotionSensitivity = 11;
const std::string kMotionSensitivityName = "Motion Sens";

// Guard bytes on both sides of the host's buffer show any write outside it.
constexpr size_t kGuard = 8;
constexpr char kUntouched = 'x';

struct HostMemory {
  char bytes[kGuard + 32 + kGuard];
  HostMemory() { std::memset(bytes, kUntouched, sizeof bytes); }
  char* buffer() { return bytes + kGuard; }
  std::string All() const { return std::string(bytes, sizeof bytes); }
};

// Calls `code` with a record of the given layout; `buffer` goes into the pointer slot.
uint64_t CallWithRecord(const hostkit::PluginLibrary& plugin, uint32_t code, void* instance,
                        Layout layout, uint32_t index, char* buffer, uint32_t size) {
  if (layout == Layout::PointerFirst) {
    ffgl::TextBufferData record{};
    record.index = index;
    record.buffer = buffer;
    record.size = size;
    return plugin.CallWith(code, &record, instance);
  }
  SizeFirstTextBufferData record{};
  record.index = index;
  record.size = size;
  record.buffer = buffer;
  return plugin.CallWith(code, &record, instance);
}

struct CopyCase {
  const char* name;
  Layout layout;
  uint32_t size;
  const char* copied;  // what lands at the start of the buffer
};

// Code 51 with either layout: the first min(length, size) bytes of the display name,
// nothing else (no terminating NUL), every other byte as the host left it.
TEST_F(InstanceTest, DisplayNameReachesTheBufferInEitherLayout) {
  const CopyCase cases[] = {
      {"pointer first, room to spare", Layout::PointerFirst, 32, "Motion Sens"},
      {"pointer first, buffer smaller than the name", Layout::PointerFirst, 6, "Motion"},
      {"pointer first, one byte", Layout::PointerFirst, 1, "M"},
      {"size first, room to spare", Layout::SizeFirst, 32, "Motion Sens"},
      {"size first, exact length", Layout::SizeFirst, 11, "Motion Sens"},
      {"size first, buffer smaller than the name", Layout::SizeFirst, 6, "Motion"},
      {"size first, one byte", Layout::SizeFirst, 1, "M"},
  };
  ASSERT_EQ(plugin_->ParameterDisplayNameText(handle(), kMotionSensitivity),
            kMotionSensitivityName);
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostMemory memory;
    EXPECT_EQ(CallWithRecord(*plugin_, ffgl::kGetParameterDisplayName, handle(), c.layout,
                             kMotionSensitivity, memory.buffer(), c.size),
              ffgl::kSuccess);
    std::string expected = memory.All();
    expected.replace(kGuard, std::strlen(c.copied), c.copied);
    EXPECT_EQ(memory.All(), expected);
  }
}

struct RefusedCase {
  const char* name;
  Layout layout;
  bool nullBuffer;  // else the host's buffer
  uint32_t size;
};

// Records that leave nowhere to write answer FAIL and touch nothing, in either layout.
TEST_F(InstanceTest, TextRecordsWithoutUsableBufferFail) {
  const RefusedCase cases[] = {
      {"pointer first, null buffer", Layout::PointerFirst, true, 16},
      {"pointer first, size 0", Layout::PointerFirst, false, 0},
      {"size first, null buffer", Layout::SizeFirst, true, 16},
      {"size first, size 0", Layout::SizeFirst, false, 0},
  };
  for (const RefusedCase& c : cases) {
    for (const uint32_t code : {ffgl::kGetParameterGroup, ffgl::kGetParameterDisplayName}) {
      SCOPED_TRACE(std::string(c.name) + ", code " + std::to_string(code));
      HostMemory memory;
      EXPECT_EQ(CallWithRecord(*plugin_, code, handle(), c.layout, kMotionSensitivity,
                               c.nullBuffer ? nullptr : memory.buffer(), c.size),
                ffgl::kFail);
      EXPECT_EQ(memory.All(), HostMemory().All());
    }
  }
}

// No slot holds anything a pointer can be (a small number where either pointer would
// go): FAIL, where reading the record as ours would write to address 100.
TEST_F(InstanceTest, TextRecordWithImplausibleBufferFails) {
  char* const nowhere = reinterpret_cast<char*>(uintptr_t{100});
  for (const uint32_t code : {ffgl::kGetParameterGroup, ffgl::kGetParameterDisplayName}) {
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_EQ(CallWithRecord(*plugin_, code, handle(), Layout::PointerFirst, kMotionSensitivity,
                             nowhere, 16),
              ffgl::kFail);
    EXPECT_EQ(CallWithRecord(*plugin_, code, handle(), Layout::SizeFirst, kMotionSensitivity,
                             nowhere, 16),
              ffgl::kFail);
  }
}

// Code 50 reads the size-first record too: the (empty) group copies nothing and answers
// 0; an index out of range still answers FAIL.
TEST_F(InstanceTest, GroupReadsEitherLayout) {
  for (const Layout layout : {Layout::PointerFirst, Layout::SizeFirst}) {
    SCOPED_TRACE(layout == Layout::PointerFirst ? "pointer first" : "size first");
    HostMemory memory;
    EXPECT_EQ(CallWithRecord(*plugin_, ffgl::kGetParameterGroup, nullptr, layout,
                             kMotionSensitivity, memory.buffer(), 16),
              ffgl::kSuccess);
    // One past the last parameter.
    const auto beyond = static_cast<uint32_t>(plugin_->ParameterCount());
    EXPECT_EQ(CallWithRecord(*plugin_, ffgl::kGetParameterGroup, nullptr, layout, beyond,
                             memory.buffer(), 16),
              ffgl::kFail);
    EXPECT_EQ(memory.All(), HostMemory().All());
  }
}

}  // namespace
