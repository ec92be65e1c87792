// Where the frames come from: a still, a folder or a numbered sequence of PNG files,
// raw frames on standard input, or the built-in demo clip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Image.h"
#include "Options.h"

namespace noxrender {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Size of every frame this source delivers.
  virtual Size size() const = 0;
  // Number of frames, or -1 when only the end of the stream will tell.
  virtual int64_t count() const = 0;
  // The next frame, top row first, straight RGBA unless premultiplied() says
  // otherwise. False at the end. Throws ToolError when a frame cannot be had.
  virtual bool Next(Image* frame) = 0;
  virtual bool premultiplied() const { return false; }
  // For messages: "demo clip", "still in.png", "12 frames from in/" ...
  virtual std::string describe() const = 0;
};

// Picks and opens the source the options ask for. `frames` limits (or, for a still
// and the demo, sets) the frame count; `size` is needed by the demo only.
std::unique_ptr<FrameSource> OpenFrameSource(const Options& options);

// Numbered file names: a printf-style pattern with exactly one %d, %Nd or %0Nd
// ("%%" stands for a percent sign). Formats one name; throws a usage error when the
// pattern is not of that form.
class FramePattern {
 public:
  explicit FramePattern(const std::string& pattern);
  std::string Format(int64_t number) const;

 private:
  std::string prefix_;
  std::string suffix_;
  int width_ = 0;
  bool zeroPad_ = false;
};

// Natural order of file names: digit runs compare by value ("f2" before "f10").
bool NaturalLess(const std::string& a, const std::string& b);

// The PNG files directly inside a folder, in natural name order.
std::vector<std::string> ListPngFiles(const std::string& folder);

}  // namespace noxrender
