#include "PngFolderSink.h"

#include <algorithm>

#include "Png.h"

namespace noxrender {
namespace {

std::string FrameName(int64_t index, int digits) {
  std::string number = std::to_string(index);
  if (int(number.size()) < digits) number.insert(0, size_t(digits) - number.size(), '0');
  return "frame_" + number + ".png";
}

}  // namespace

PngFolderSink::PngFolderSink(const std::string& path, int64_t total, Size size, int sheetFrames,
                             uint32_t sheetWidth)
    : folder_(path),
      digits_(total > 0 ? std::max<int>(4, int(std::to_string(total - 1).size())) : 4) {
  if (sheetFrames > 0) sheet_.emplace(sheetFrames, total, size, sheetWidth);
}

void PngFolderSink::Take(const RenderedFrame& frame) {
  WritePng(folder_.PathFor(FrameName(frame.index, digits_)), Straight(*frame.picture));
  if (sheet_ && sheet_->Wants(frame.index)) sheet_->Add(frame.index, *frame.picture);
}

void PngFolderSink::Add(const std::string& name, const Image& straight, bool withAlpha) {
  WritePng(folder_.PathFor(name), straight, withAlpha);
}

void PngFolderSink::Finish(double) {
  if (sheet_) WritePng(folder_.PathFor("contact_sheet.png"), sheet_->Compose(), false);
  folder_.Commit();
}

std::string PngFolderSink::Where() const {
  return folder_.path() + (sheet_ ? " (frames and contact_sheet.png)" : "");
}

}  // namespace noxrender
