// Frames as numbered PNG files in a folder (frame_0000.png ...), with a contact
// sheet of a few of them, evenly spaced over the frames written, when asked. The
// folder appears under its name only once complete (see OutputFolder).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ContactSheet.h"
#include "FrameSink.h"
#include "OutputFolder.h"

namespace noxrender {

class PngFolderSink : public FrameSink {
 public:
  // `total`: frames to come, or -1 when unknown (it sets the digits of the names);
  // `sheetFrames` 0: no contact sheet.
  PngFolderSink(const std::string& path, int64_t total, Size size, int sheetFrames,
                uint32_t sheetWidth);
  void Take(const RenderedFrame& frame) override;
  // One more file of straight RGBA beside the frames.
  void Add(const std::string& name, const Image& straight, bool withAlpha);
  void Finish(double end) override;
  std::string Where() const override;

 private:
  // Writes into the working folder; a failure names the output folder.
  void Write(const std::string& name, const Image& straight, bool withAlpha);

  OutputFolder folder_;
  int digits_;
  int64_t total_;
  Size size_;
  int sheetFrames_;
  uint32_t sheetWidth_;
  int64_t written_ = 0;
  std::optional<ContactSheet> sheet_;  // while the frames come as announced
};

}  // namespace noxrender
