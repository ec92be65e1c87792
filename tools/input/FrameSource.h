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

// An exact fraction, as video timing is kept (1/30000, 30000/1001 ...).
struct Rational {
  int num = 0;
  int den = 1;
  bool valid() const { return num > 0 && den > 0; }
  double value() const { return den != 0 ? double(num) / double(den) : 0.0; }
};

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
  // One picture shown again and again: nothing in it ever moves.
  virtual bool still() const { return false; }

  // Clip timing. An untimed source (stills, PNG frames, raw frames, the demo) is
  // played at the host's --fps; a timed one (a video file) brings the time of every
  // frame, so clips with a variable frame rate keep their rhythm.
  virtual bool timed() const { return false; }
  virtual Rational timeBase() const { return {}; }
  // Nominal rate for the output file; invalid when unknown.
  virtual Rational frameRate() const { return {}; }
  // Time of the frame last delivered, in timeBase() ticks from the clip's first frame.
  virtual int64_t timestamp() const { return 0; }

  // Once the source has ended: why it ended before its own length, when it did (a
  // truncated or damaged file: "truncated or damaged; it ends after frame 17 of 30"),
  // else empty. The frames before are delivered; what the tools make of them says so.
  virtual std::string damage() const { return {}; }

  // The files and folders this source reads, so an output can be kept off them.
  virtual std::vector<std::string> inputs() const { return {}; }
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
