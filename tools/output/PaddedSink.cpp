/*
 * Pads a frame into a local picture that lives only until inner_->Take returns.
 */
#include "PaddedSink.h"

#include "OutputFit.h"

namespace noxrender {

void PaddedSink::Take(const RenderedFrame& frame) {
  const Image padded = Pad(*frame.picture, size_, x_, y_);
  RenderedFrame placed = frame;
  placed.picture = &padded;
  inner_->Take(placed);
}

}  // namespace noxrender
