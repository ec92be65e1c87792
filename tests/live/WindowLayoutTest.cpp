// Where nox-live puts the window, the picture and the panel: the window fits the
// screen, small effects are enlarged, the picture keeps its aspect in the room left
// of the panel.
#include <gtest/gtest.h>

#include "WindowLayout.h"

namespace noxlive {
namespace {

TEST(WindowLayout, WindowOpensAtASizeTheScreenHolds) {
  struct Case {
    const char* name;
    noxrender::Size effect;
    WindowSize screen;
    WindowSize expected;
  } cases[] = {
      // The effect at its own size beside the panel, at least the least height.
      {"fits as it is", {320, 180}, {1280, 800}, {680, 480}},
      {"taller than the least height", {640, 720}, {1920, 1080}, {1000, 720}},
      // 1920x1080 beside a 360-pixel panel on a 1640x900 screen: reduced to the
      // 1280 pixels of width left, aspect kept.
      {"large effect, small screen", {1920, 1080}, {1640, 900}, {1640, 720}},
      {"large effect, short screen", {1920, 1080}, {2560, 700}, {1604, 700}},
      // Enlarged until the preview is 320 wide (64 times) or 480 high.
      {"tiny picture", {5, 3}, {1280, 800}, {680, 480}},
      {"tiny tall picture", {3, 5}, {1280, 800}, {648, 480}},
      {"no screen known", {1920, 1080}, {0, 0}, {2280, 1080}},
      // Never smaller than a usable preview and panel, even on a tiny screen.
      {"tiny screen", {640, 360}, {400, 300}, {520, 360}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowSize size = InitialWindowSize(c.effect, c.screen);
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
  }
}

TEST(WindowLayout, PictureKeepsItsAspectAtTheTopOfThePreview) {
  struct Case {
    const char* name;
    noxrender::Size effect;
    WindowSize area;
    Rect expected;
  } cases[] = {
      {"same size", {320, 180}, {320, 480}, {0, 0, 320, 180}},
      {"wider room: centred across", {320, 180}, {640, 180}, {160, 0, 320, 180}},
      {"enlarged", {5, 3}, {320, 480}, {0, 0, 320, 192}},
      {"reduced", {1920, 1080}, {640, 720}, {0, 0, 640, 360}},
      {"reduced by height", {1920, 1080}, {1000, 360}, {180, 0, 640, 360}},
      {"no room", {320, 180}, {0, 480}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect r = PreviewRect(c.effect, c.area);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

}  // namespace
}  // namespace noxlive
