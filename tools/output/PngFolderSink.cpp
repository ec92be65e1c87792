#include "PngFolderSink.h"

#include <algorithm>

#include "OutputFile.h"
#include "Png.h"
#include "ToolError.h"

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
      digits_(total > 0 ? std::max<int>(4, int(std::to_string(total - 1).size())) : 4),
      total_(total),
      size_(size),
      sheetFrames_(sheetFrames),
      sheetWidth_(sheetWidth) {
  // A known length picks the sheet's frames as they come; otherwise they are read
  // back once the length is known.
  if (sheetFrames > 0 && total > 0) sheet_.emplace(sheetFrames, total, size, sheetWidth);
}

void PngFolderSink::Write(const std::string& name, const Image& straight, bool withAlpha) {
  try {
    WritePng(folder_.PathFor(name), straight, withAlpha);
  } catch (const ToolError& e) {
    throw InUsersWords(e, folder_.workingPath(), folder_.path());
  }
}

void PngFolderSink::Take(const RenderedFrame& frame) {
  Write(FrameName(frame.index, digits_), Straight(*frame.picture), true);
  written_ = std::max(written_, frame.index + 1);
  if (sheet_ && sheet_->Wants(frame.index)) sheet_->Add(frame.index, *frame.picture);
}

void PngFolderSink::Add(const std::string& name, const Image& straight, bool withAlpha) {
  Write(name, straight, withAlpha);
}

void PngFolderSink::Finish(double) {
  if (sheetFrames_ > 0 && written_ > 0) {
    if (!sheet_ || written_ != total_) {
      // The length was unknown, or the input ended early: the frames evenly spaced
      // over what was written, read back from the folder.
      sheet_.emplace(sheetFrames_, written_, size_, sheetWidth_);
      for (int64_t i = 0; i < written_; ++i) {
        if (sheet_->Wants(i)) {
          sheet_->Add(i, Premultiplied(ReadPng(folder_.PathFor(FrameName(i, digits_)))));
        }
      }
    }
    Write("contact_sheet.png", sheet_->Compose(), false);
  }
  folder_.Commit();
}

std::string PngFolderSink::Where() const {
  return folder_.path() + (sheetFrames_ > 0 ? " (frames and contact_sheet.png)" : "");
}

}  // namespace noxrender
