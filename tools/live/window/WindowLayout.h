// Where things go in nox-live's window: the panel is a column of fixed width at the
// right, the preview fills the rest with the effect's picture scaled to fit (aspect
// kept, at the top, centred across), and the window opens at a size the screen holds.
#pragma once

#include "Options.h"

namespace noxlive {

constexpr int kPanelWidth = 360;
// Small effects are shown enlarged to at least this preview, and no window is
// smaller than the preview and the panel need to be usable.
constexpr int kMinPreviewWidth = 320;
constexpr int kMinWindowHeight = 480;
constexpr int kSmallestPreviewWidth = 160;
constexpr int kSmallestWindowHeight = 360;

// A rectangle in window pixels, origin at the top left.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct WindowSize {
  int width = 0, height = 0;
};

// The size a window opens at for an effect of `effect` pixels on a screen whose
// usable area is `screen`: the effect at its own size where that fits, small effects
// enlarged, large ones reduced so that the window (panel included) fits the screen.
WindowSize InitialWindowSize(noxrender::Size effect, WindowSize screen);

// The picture's place inside a preview area of `area` pixels at the window's left.
Rect PreviewRect(noxrender::Size effect, WindowSize area);

}  // namespace noxlive
