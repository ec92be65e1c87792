/*
 * Turns source frames into host pictures and keeps the current one in a single texture.
 * HostPicture settles alpha, size and row order; its result goes to Upload, which reuses the
 * texture while the size stays the same.
 */
#include "InputFeed.h"

#include <string>
#include <utility>

#include "PluginHost.h"
#include "ToolError.h"

namespace noxrender {
namespace {

size_t ClampColourToAlpha(std::vector<uint8_t>* rgba) {
  size_t clamped = 0;
  for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
    const uint8_t a = (*rgba)[i + 3];
    bool changed = false;
    for (size_t c = 0; c < 3; ++c) {
      if ((*rgba)[i + c] > a) {
        (*rgba)[i + c] = a;
        changed = true;
      }
    }
    // Counts pixels, not channels: (200, 90, 180) with alpha 100 becomes (100, 90, 100) and adds
    // 1.
    clamped += changed ? 1 : 0;
  }
  return clamped;
}

}  // namespace

Image HostPicture(Image frame, bool premultiplied, Size size, size_t* clamped) {
  Image pm = premultiplied ? std::move(frame) : Premultiplied(frame);
  // Clamped before resampling, so colour above alpha is not blended into neighbouring pixels.
  if (premultiplied) *clamped += ClampColourToAlpha(&pm.rgba);
  if (pm.width != size.width || pm.height != size.height) {
    pm = ResamplePremultiplied(pm, size.width, size.height);
  }
  // Hosts hand plug-ins their pictures in GL row order.
  FlipRows(pm.width, pm.height, &pm.rgba);
  return pm;
}

void InputFeed::Upload(const Image& hostPicture) {
  if (texture_ && (texture_->Desc().width != hostPicture.width ||
                   texture_->Desc().height != hostPicture.height)) {
    texture_.reset();  // the effect's size changed: a texture of the new size
  }
  if (texture_) {
    // The namespace is spelled out because the member Upload hides the free function here.
    noxrender::Upload(*texture_, hostPicture.rgba);
    return;
  }
  std::string error;
  texture_ = hostkit::InputTexture::FromRGBA8(hostPicture.width, hostPicture.height,
                                              hostPicture.rgba.data(), &error);
  if (!texture_) throw ToolError("cannot create the input texture: " + error);
}

}  // namespace noxrender
