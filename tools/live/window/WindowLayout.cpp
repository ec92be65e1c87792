/*
 * Sizes the window at opening and places the effect's picture inside the preview area, each with
 * one scale for both axes so the aspect is kept.
 */
#include "WindowLayout.h"

#include <algorithm>
#include <cmath>

namespace noxlive {

WindowSize InitialWindowSize(noxrender::Size effect, WindowSize screen) {
  const double w = std::max(1u, effect.width), h = std::max(1u, effect.height);
  // Enlarged until the preview is kMinPreviewWidth wide or the window's least height
  // high, whichever comes first; never reduced for that.
  double scale = std::max(1.0, std::min(kMinPreviewWidth / w, kMinWindowHeight / h));
  if (screen.width > 0 && screen.height > 0) {
    const double roomW = std::max(1, screen.width - kPanelWidth);
    // Only this step can bring the scale below 1. A 1920x1080 effect on a 1440x900 screen has 1080
    // pixels beside the panel, so the scale is 0.5625 and the window 1440x608.
    scale = std::min(scale, std::min(roomW / w, double(screen.height) / h));
  }
  const int previewW = std::max(kSmallestPreviewWidth, int(std::lround(w * scale)));
  const int previewH = int(std::lround(h * scale));
  WindowSize size{previewW + kPanelWidth, std::max(previewH, kMinWindowHeight)};
  if (screen.width > 0 && screen.height > 0) {
    // The outer max wins: on a screen smaller than 520x360 the window keeps that size.
    size.width = std::max(kSmallestPreviewWidth + kPanelWidth, std::min(size.width, screen.width));
    size.height = std::max(kSmallestWindowHeight, std::min(size.height, screen.height));
  }
  return size;
}

Rect PreviewRect(noxrender::Size effect, WindowSize area) {
  if (effect.width == 0 || effect.height == 0 || area.width <= 0 || area.height <= 0) return {};
  const double scale =
      std::min(double(area.width) / effect.width, double(area.height) / effect.height);
  Rect r;
  // A very long, thin effect could round to 0 pixels on one side.
  r.width = std::max(1, int(std::lround(effect.width * scale)));
  r.height = std::max(1, int(std::lround(effect.height * scale)));
  r.x = (area.width - r.width) / 2;
  r.y = 0;
  return r;
}

}  // namespace noxlive
