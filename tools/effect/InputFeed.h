// The plug-in's input: each source frame made into the picture a host hands an
// effect (premultiplied, at the effect's size, bottom row first) and uploaded into
// one texture that lives as long as the feed.
#pragma once

#include <cstddef>
#include <memory>

#include "Image.h"
#include "InputTexture.h"
#include "Options.h"

namespace noxrender {

// A source frame (top row first; straight RGBA unless `premultiplied`) as a host
// picture of `size`. Premultiplied input from a pipe may hold colour above alpha; it
// is clamped to alpha, as a host's own textures never hold such colour, and the
// pixels clamped are added to `clamped`.
Image HostPicture(Image frame, bool premultiplied, Size size, size_t* clamped);

class InputFeed {
 public:
  // Creates the texture on the first picture (and on one of another size) and
  // replaces its texels afterwards.
  // Throws ToolError when the texture cannot be made.
  void Upload(const Image& hostPicture);
  // Null until the first Upload.
  const hostkit::InputTexture* texture() const { return texture_.get(); }
  // Releases the texture while its GL context is still current.
  void Release() { texture_.reset(); }

 private:
  std::unique_ptr<hostkit::InputTexture> texture_;
};

}  // namespace noxrender
