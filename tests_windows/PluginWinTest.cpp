// The plug-in DLL as a Windows host sees it: loaded with LoadLibrary, driven through
// plugMain by the host kit inside a WGL 4.1 core context. Entry codes and parameters,
// frames on the three routes, instances side by side, and the performance log switched
// on by its marker file in the user's Documents folder.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FFGLTypes.h"
#include "HostGLState.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PixelChecks.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"
#include "PluginTest.h"
#include "TestContext.h"

namespace {

using hostkit::InputTexture;
using hostkit::OutputTarget;
using hostkit::ParameterRecord;
using hostkit::PluginInstance;

// Most tests draw at this 4:3 size. The route test's coverage floor is derived from it, and
// OneFrame takes its size as arguments so that other sizes can be mixed in.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// A premultiplied figure: an opaque disc over transparent black, centred at (cx, 0.5).
std::unique_ptr<InputTexture> Figure(uint32_t width, uint32_t height, float cx,
                                     std::string* error) {
  // The zero fill is the transparent background: pixels outside the disc are skipped below and
  // stay at 0,0,0,0, which is valid premultiplied colour.
  std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const float u = (float(x) + 0.5f) / float(width);
      const float v = (float(y) + 0.5f) / float(height);
      // Scaling the horizontal distance by width/height measures both axes in frame heights, so
      // the disc stays round. At 64x48 the radius is 0.3 * 48 = 14.4 pixels in each direction.
      if (std::hypot((u - cx) * float(width) / float(height), v - 0.5f) > 0.3f) continue;
      uint8_t* t = &rgba[(size_t(y) * width + x) * 4];
      // The ramps give the figure detail without wrapping a byte: red stays within 40 to 239 and
      // green within 1 to 200. At x = 63 red is 40 + 189 = 229. Alpha is 255, so these colours
      // need no multiplying.
      t[0] = uint8_t(40 + (3 * x) % 200);
      t[1] = uint8_t(200 - (3 * y) % 200);
      t[2] = 90;
      t[3] = 255;
    }
  }
  return InputTexture::FromRGBA8(width, height, rgba.data(), error);
}

// Returns the first match. A miss records a failure without stopping the test and returns an index
// that the refusal test below expects the plug-in to reject, so a caller asserting on SetParameter
// stops there.
uint32_t IndexOf(const std::vector<ParameterRecord>& records, const std::string& name) {
  for (const ParameterRecord& r : records)
    if (r.name == name) return r.index;
  ADD_FAILURE() << "no parameter named " << name;
  return 0xFFFFFFFFu;
}

std::vector<ParameterRecord> Parameters(const PluginInstance& instance) {
  std::vector<ParameterRecord> records;
  std::string error;
  // EXPECT is used because gtest's ASSERT macros only work in functions returning void. After a
  // failure the caller may hold an incomplete list, so check its size before indexing by position.
  EXPECT_TRUE(instance.ReadParameters(&records, &error)) << error;
  return records;
}

// ---- Entry codes and the parameter table.

using EntryTest = noxtest::PluginTest;

TEST_F(EntryTest, ExportsBothEntriesAndDescribesTheEffect) {
  EXPECT_TRUE(plugin_->HasLogCallbackExport());
  const ffgl::PluginInfoBlock* info = plugin_->Info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->apiMajor, 2u);
  EXPECT_EQ(info->apiMinor, 1u);
  EXPECT_EQ(std::string(info->uniqueId, 4), "TQZX");
  // The length is capped at the field's 16 bytes, so a name that fills the field without a
  // terminating zero is still read within bounds.
  EXPECT_EQ(std::string(info->name, strnlen(info->name, 16)), "Nox Tessel");
  EXPECT_EQ(info->pluginType, 0u) << "effect";
  // With 27 parameters the valid indices are 0 to 26, which makes 27 the first one past the end in
  // the checks below. Adding a parameter means moving all of these numbers together.
  EXPECT_EQ(plugin_->ParameterCount(), 27u);
  // Past the last parameter: no name, and FAIL for the type.
  EXPECT_EQ(plugin_->ParameterName(27), 0u);
  EXPECT_EQ(plugin_->ParameterType(27), ffgl::kFail);
}

using ParameterTableTest = noxtest::PluginGLTest;

TEST_F(ParameterTableTest, InstanceShowsTheFullTableWithDisplayNames) {
  std::string error;
  auto instance = PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kWidth, kHeight}, &error);
  ASSERT_TRUE(instance) << error;
  const std::vector<ParameterRecord> records = Parameters(*instance);
  // This has to be fatal, because the checks below index records directly, up to position 26.
  ASSERT_EQ(records.size(), 27u);

  struct Expected {
    uint32_t index;
    const char* name;
    const char* display;
    float defaultValue;
    size_t elements;  // option labels; a range parameter has one element
  };
  const Expected table[] = {
      {9, "Motion_Mode", "Motion Mode", 0.0f, 2},    {11, "Motion_Sens", "Motion Sens", 0.6f, 1},
      {13, "Studio_3D", "Studio 3D", 0.0f, 1},       {14, "Debris", "Debris", 0.35f, 1},
      {17, "Material", "Material", 0.0f, 12},        {20, "Scope", "Scope", 1.0f, 2},
      {21, "Mask_Source", "Mask Source", 0.0f, 7},   {22, "Luma_Key", "Luma Key", 0.12f, 1},
      {23, "Render_Scale", "Render Scale", 0.0f, 4}, {24, "Key_Softness", "Key Softness", 0.2f, 1},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.name);
    // Looking up by position and then comparing the name also proves that the table's order has
    // not shifted.
    const ParameterRecord& r = records[e.index];
    EXPECT_EQ(r.name, e.name);
    EXPECT_EQ(r.displayName, e.display);
    EXPECT_EQ(r.elements.size(), e.elements);
    // Defaults are compared only for rows with a single element, not for rows with option labels.
    if (e.elements == 1) {
      EXPECT_FLOAT_EQ(r.defaultValue, e.defaultValue);
    }
  }
  // Label positions count from zero, so 11 is the last of Material's 12 labels, 3 the last of
  // Render_Scale's 4 and 6 the last of Mask_Source's 7.
  EXPECT_EQ(records[17].elements[11].name, "Digital");
  EXPECT_EQ(records[23].elements[3].name, "50%");
  EXPECT_EQ(records[21].elements[5].name, "Background");
  EXPECT_EQ(records[21].elements[6].name, "Person");
  EXPECT_EQ(records[25].name, "Learn_Background");
  EXPECT_EQ(records[25].displayName, "Learn Background");
  EXPECT_EQ(records[25].type, ffgl::kTypeEvent);
  EXPECT_EQ(records[26].name, "Show_Mask");
  EXPECT_EQ(records[26].displayName, "Show Mask");

  // Values go in through code 8 and come back through code 9.
  ASSERT_TRUE(instance->SetParameter(14, 0.75f));
  // Starting from -1 exposes a getter that reports success without writing. The 0.75 sent also
  // differs from the default of 0.35, so reading it back shows that the value was really stored.
  float value = -1.0f;
  ASSERT_TRUE(instance->GetParameter(14, &value));
  EXPECT_FLOAT_EQ(value, 0.75f);
  EXPECT_TRUE(instance->DeInstantiate());
}

TEST_F(ParameterTableTest, NullInstancesAndMissingIndicesAreRefused) {
  EXPECT_EQ(plugin_->SetParameter(nullptr, 0, 0.5f), ffgl::kFail);
  EXPECT_EQ(plugin_->DeInstantiate(nullptr), ffgl::kFail);
  std::string error;
  auto instance = PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kWidth, kHeight}, &error);
  ASSERT_TRUE(instance) << error;
  EXPECT_EQ(plugin_->SetParameter(instance->handle(), 9999, 0.5f), ffgl::kFail);
  // The largest 32-bit index is tried as well as 9999 because adding one to it wraps to 0, which
  // would slip past a range check written that way.
  EXPECT_EQ(plugin_->SetParameter(instance->handle(), 0xFFFFFFFFu, 0.5f), ffgl::kFail);
}

// ---- Frames on the three routes.

struct RouteCase {
  // Becomes the last part of the test's name through the generator below, so it must be unique in
  // the suite and use only letters, digits and underscores.
  const char* label;
  std::vector<std::pair<const char*, float>> settings;
};

class RouteTest : public noxtest::PluginGLTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTest, FramesAreValidPremultipliedAndLeaveTheHostStateAlone) {
  std::string error;
  auto instance = PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kWidth, kHeight}, &error);
  ASSERT_TRUE(instance) << error;
  const std::vector<ParameterRecord> records = Parameters(*instance);
  for (const auto& [name, value] : GetParam().settings)
    ASSERT_TRUE(instance->SetParameter(IndexOf(records, name), value)) << name;

  // A host frame buffer larger than the viewport, with the viewport off the origin, so
  // a viewport or binding the plug-in forgot to restore shows.
  auto output = OutputTarget::Create(kWidth + 8, kHeight + 8, &error);
  ASSERT_TRUE(output) << error;
  // Starting from full transparency means that any alpha counted at the end was drawn by the
  // plug-in.
  output->Clear(0.0f, 0.0f, 0.0f, 0.0f);
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // The centre moves through 0.3, 0.4, 0.5 and 0.6 of the width, so successive frames contain
    // motion while the disc stays wholly inside the picture.
    auto input = Figure(kWidth, kHeight, 0.3f + 0.1f * float(frame), &error);
    ASSERT_TRUE(input) << error;
    ASSERT_TRUE(instance->SetTime(frame / 30.0));
    output->Bind();
    glViewport(4, 4, kWidth, kHeight);
    // Captured after the bind and the viewport call, so the snapshot holds exactly the state that
    // the plug-in has to put back.
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    const hostkit::Status status = instance->ProcessFrame(input->Desc(), output->fbo());
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
  }
  const std::vector<uint8_t> pixels = output->ReadRGBA8();
  EXPECT_TRUE(noxtest::IsValidPremultiplied(pixels, int(output->width())));
  int covered = 0;
  // Counts only inside the viewport, which starts at 4,4 and leaves a 4-pixel border in the 72x56
  // target.
  for (uint32_t y = 4; y < 4 + kHeight; ++y)
    for (uint32_t x = 4; x < 4 + kWidth; ++x)
      covered += noxtest::PixelAt(pixels, int(output->width()), int(x), int(y))[3] > 0;
  // The floor is 3072 / 20 = 153 pixels. The disc covers about 650, so an effect may leave out
  // much of the figure and still pass, but an almost empty picture fails.
  EXPECT_GT(covered, int(kWidth * kHeight / 20)) << "the figure must show in the output";
  EXPECT_TRUE(instance->DeInstantiate());
}

// Settings that a case leaves out keep their defaults. Direct and Scaled therefore set Debris to 0
// explicitly, since its default is 0.35.
INSTANTIATE_TEST_SUITE_P(
    Routes, RouteTest,
    ::testing::Values(RouteCase{"Direct", {{"Render_Scale", 1.0f}, {"Debris", 0.0f}}},
                      RouteCase{"Scaled", {{"Render_Scale", 3.0f}, {"Debris", 0.0f}}},
                      RouteCase{"Debris", {{"Material", 11.0f}, {"Debris", 1.0f}}}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.label; });

// ---- Instances side by side.

using TwoInstancesTest = noxtest::PluginGLTest;

// One frame of `instance` into a fresh target of its size; the picture read back.
std::vector<uint8_t> OneFrame(PluginInstance& instance, uint32_t width, uint32_t height,
                              double time) {
  std::string error;
  auto input = Figure(width, height, 0.5f, &error);
  auto output = OutputTarget::Create(width, height, &error);
  // An empty picture is returned after recording the failure, since a function with a result
  // cannot use ASSERT.
  if (!input || !output) {
    ADD_FAILURE() << error;
    return {};
  }
  output->Clear(0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(instance.SetTime(time));
  output->Bind();
  const noxtest::HostGLState before = noxtest::HostGLState::Capture();
  const hostkit::Status status = instance.ProcessFrame(input->Desc(), output->fbo());
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
  return output->ReadRGBA8();
}

TEST_F(TwoInstancesTest, InOneContextShareProgramsAndOutliveEachOther) {
  std::string error;
  auto first = PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kWidth, kHeight}, &error);
  ASSERT_TRUE(first) << error;
  // A different size from the first instance, with frames drawn alternately, so size-dependent
  // state leaking between the two has a chance to show.
  auto second = PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, 40, 30}, &error);
  ASSERT_TRUE(second) << error;
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_TRUE(noxtest::IsValidPremultiplied(OneFrame(*first, kWidth, kHeight, frame / 30.0),
                                              int(kWidth)));
    EXPECT_TRUE(noxtest::IsValidPremultiplied(OneFrame(*second, 40, 30, frame / 30.0), 40));
  }
  // The programs the first instance compiled stay usable by the second after it goes.
  EXPECT_TRUE(first->DeInstantiate());
  const std::vector<uint8_t> after = OneFrame(*second, 40, 30, 0.1);
  EXPECT_TRUE(noxtest::IsValidPremultiplied(after, 40));
  EXPECT_TRUE(second->DeInstantiate());
}

TEST_F(TwoInstancesTest, InTwoContextsKeepTheirOwnGLObjects) {
  std::string error;
  auto first = PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kWidth, kHeight}, &error);
  ASSERT_TRUE(first) << error;
  // Drawn at time 0.5, the same time and figure as the second instance's frame, so the two
  // pictures can be compared.
  const std::vector<uint8_t> reference = OneFrame(*first, kWidth, kHeight, 0.5);

  // A second, unshared context: program and target names of the first mean nothing here,
  // so anything keyed by the wrong context would fail to draw or raise GL errors.
  std::unique_ptr<hostkit::GLContext> other = hostkit::GLContext::Create(&error);
  ASSERT_TRUE(other) << error;
  ASSERT_TRUE(other->MakeCurrent(&error)) << error;
  {
    // The inner scope ends the second instance's life while its own context is still current.
    auto second = PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kWidth, kHeight}, &error);
    ASSERT_TRUE(second) << error;
    const std::vector<uint8_t> picture = OneFrame(*second, kWidth, kHeight, 0.5);
    EXPECT_TRUE(noxtest::IsValidPremultiplied(picture, int(kWidth)));
    EXPECT_LE(noxtest::MaxChannelDifference(picture, reference), 2)
        << "the same frame in another context draws the same picture";
    EXPECT_TRUE(second->DeInstantiate());
  }
  // The shared context is made current before the other one is destroyed and again afterwards, so
  // the first instance's last frame does not depend on what the destruction leaves current.
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
  other.reset();
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
  EXPECT_TRUE(noxtest::IsValidPremultiplied(OneFrame(*first, kWidth, kHeight, 0.6), int(kWidth)));
  EXPECT_TRUE(first->DeInstantiate());
}

// ---- Performance log through the marker file.

std::wstring DocumentsFolderW() {
  wchar_t path[MAX_PATH] = {};
  // An empty result means failure. Callers must check it, or the paths built from it would start
  // at the root of the drive.
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
    return {};
  return path;
}

std::string ReadAll(const std::wstring& path) {
  // A file that cannot be opened reads as empty text, which the polling loop below takes as "not
  // written yet". Binary mode keeps line endings as they are on disk.
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return {};
  std::string text;
  char buffer[1024];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

using PerfLogTest = noxtest::PluginGLTest;

TEST_F(PerfLogTest, MarkerInDocumentsNoxFXWritesPerfLogThere) {
  const std::wstring documents = DocumentsFolderW();
  ASSERT_FALSE(documents.empty());
  const std::wstring folder = documents + L"\\NoxFX";
  // The result is ignored because the folder may already exist. If it could not be made, opening
  // the marker below fails the test.
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring marker = folder + L"\\perf_on";
  const std::wstring log = folder + L"\\perf.log";
  // Removes the log of an earlier run, which would otherwise end the polling loop at the first
  // frame.
  DeleteFileW(log.c_str());
  {
    // The marker is created empty and before the instance, so only its presence can switch the log
    // on.
    std::FILE* f = _wfopen(marker.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }

  constexpr uint32_t kW = 32, kH = 24;
  std::string error;
  auto instance = PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kW, kH}, &error);
  ASSERT_TRUE(instance) << error;
  auto input = Figure(kW, kH, 0.5f, &error);
  ASSERT_TRUE(input) << error;
  auto output = OutputTarget::Create(kW, kH, &error);
  ASSERT_TRUE(output) << error;

  // The switch is checked every 3 s and a line covers 5 s of frames, so a few small
  // frames a second for at most 20 s are enough; stop as soon as the line is there.
  std::string text;
  int frames = 0;
  const ULONGLONG deadline = GetTickCount64() + 20000;
  while (GetTickCount64() < deadline) {
    output->Bind();
    // Host time advances 0.1 s a frame, in step with the 100 ms sleep, so it runs close to real
    // time.
    ASSERT_TRUE(instance->SetTime(frames / 10.0));
    ASSERT_TRUE(instance->ProcessFrame(input->Desc(), output->fbo()));
    ++frames;
    text = ReadAll(log);
    if (!text.empty()) break;
    Sleep(100);
  }
  EXPECT_TRUE(instance->DeInstantiate());
  // Removed before the assertion on the text, so a missing log does not leave logging switched on
  // for later runs.
  DeleteFileW(marker.c_str());
  ASSERT_FALSE(text.empty()) << "no perf.log after " << frames << " frames";
  std::printf("perf.log after %d frames: %s", frames, text.c_str());
  // The spaces are part of the match, so a change to the log's column widths must be made here
  // too. 32x24 is this test's own frame size.
  EXPECT_NE(text.find("  Nox Tessel        "), std::string::npos) << text;
  EXPECT_NE(text.find("   32x24    scale 100%"), std::string::npos) << text;
  EXPECT_NE(text.find(" fps  gpu "), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line per 5 s window";
}

}  // namespace
