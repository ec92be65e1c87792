/*
 * Pulls a frame from the wrapped source and cuts it in place.
 */
#include "CroppedSource.h"

#include "OutputFit.h"

namespace noxrender {

bool CroppedSource::Next(Image* frame) {
  if (!inner_->Next(frame)) return false;
  *frame = Crop(*frame, x_, y_, size_);
  return true;
}

}  // namespace noxrender
