/*
 * Chooses a frame source from the options and implements the sources for stills, PNG sequences,
 * raw standard input and the demo clip. A caller opens one source and calls Next until it returns
 * false; each source keeps its own position and cannot be rewound. Folder listings and numbered
 * patterns are both resolved to a list of paths before the first frame is read, so files added
 * later are not picked up. Video files are handed to VideoSource, except that a single-picture
 * file is decoded once and then served as a still.
 */
#include "FrameSource.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "DemoClip.h"
#include "Png.h"
#include "ToolConsole.h"
#include "ToolError.h"
#include "VideoSource.h"

namespace noxrender {
namespace {

std::string SizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Holds one decoded picture and hands out a copy each time, so a caller may change its frame
// without affecting the next one.
class StillSource : public FrameSource {
 public:
  StillSource(const std::string& path, int64_t frames) : StillSource(path, ReadPng(path), frames) {}
  // Takes a picture that is already decoded; the path then serves only for messages and the list
  // of inputs.
  StillSource(const std::string& path, Image image, int64_t frames)
      : path_(path), image_(std::move(image)), frames_(frames) {}
  Size size() const override { return {image_.width, image_.height}; }
  int64_t count() const override { return frames_; }
  bool Next(Image* frame) override {
    if (delivered_ >= frames_) return false;
    ++delivered_;
    *frame = image_;
    return true;
  }
  std::string describe() const override { return "still " + path_; }
  bool still() const override { return true; }
  std::vector<std::string> inputs() const override { return {path_}; }

 private:
  std::string path_;
  Image image_;
  int64_t frames_;
  int64_t delivered_ = 0;
};

// Reads its files one by one as frames are asked for, so only the first is held in memory ahead of
// time. The path list must not be empty, because the constructor opens its first entry.
class SequenceSource : public FrameSource {
 public:
  // `folder`: the frames are every PNG of the folder `what`, rather than the files
  // of a numbered pattern.
  SequenceSource(std::vector<std::string> paths, std::string what, bool folder)
      : paths_(std::move(paths)), what_(std::move(what)), folder_(folder) {
    // The first frame is read now so that the size is known before any GL work and a
    // broken first file fails the run straight away.
    first_ = ReadPng(paths_.front());
  }
  Size size() const override { return {first_.width, first_.height}; }
  int64_t count() const override { return int64_t(paths_.size()); }
  bool Next(Image* frame) override {
    if (next_ >= paths_.size()) return false;
    // The picture read by the constructor is moved out, which saves decoding the first file twice.
    if (next_ == 0) {
      *frame = std::move(first_);
      // The pixels are gone, but the width and height are put back: size() and the check on later
      // frames still depend on them.
      first_ = Image();
      first_.width = frame->width;
      first_.height = frame->height;
    } else {
      *frame = ReadPng(paths_[next_]);
      if (frame->width != first_.width || frame->height != first_.height) {
        throw ToolError("frame " + paths_[next_] + " is " + SizeText(frame->width, frame->height) +
                        ", but the first frame " + paths_.front() + " is " +
                        SizeText(first_.width, first_.height) + "; all frames must have one size");
      }
    }
    // Reached only after a good read, so a frame that throws does not advance the position.
    ++next_;
    return true;
  }
  std::string describe() const override {
    return std::to_string(paths_.size()) + " frames from " + what_;
  }
  std::vector<std::string> inputs() const override {
    // A folder is named as a whole, which covers files in it that are not part of the sequence; a
    // pattern names just the files it matched.
    return folder_ ? std::vector<std::string>{what_} : paths_;
  }

 private:
  std::vector<std::string> paths_;
  std::string what_;
  bool folder_;
  Image first_;
  size_t next_ = 0;
};

// Cuts standard input into frames of a fixed byte size, with no header or separator between them.
// A negative limit means reading until the stream ends.
class RawSource : public FrameSource {
 public:
  RawSource(Size size, int64_t limit, bool premultiplied)
      : size_(size), limit_(limit), premultiplied_(premultiplied) {}
  Size size() const override { return size_; }
  int64_t count() const override { return limit_; }
  bool premultiplied() const override { return premultiplied_; }
  bool Next(Image* frame) override {
    if (limit_ >= 0 && delivered_ >= limit_) return false;
    *frame = Image(size_.width, size_.height);
    const size_t want = frame->byteSize();
    size_t got = 0;
    // A pipe may deliver less than was asked for, so reading goes on until the frame is full or
    // the input ends.
    while (got < want) {
      const ssize_t n = ::read(STDIN_FILENO, frame->rgba.data() + got, want - got);
      if (n < 0) {
        // A signal can break off the read without any data being lost. The read is retried unless
        // the signal was a request to stop.
        if (errno == EINTR) {
          if (InterruptRequested()) throw ToolError("interrupted", kExitInterrupted);
          continue;
        }
        throw ToolError(std::string("cannot read standard input: ") + std::strerror(errno));
      }
      if (n == 0) break;
      got += size_t(n);
    }
    // An end exactly between two frames is the normal end of the clip. An end inside one is an
    // error: 10 bytes of a 2x2 frame, which needs 16, throws.
    if (got == 0) return false;
    if (got < want) {
      throw ToolError("standard input ended inside frame " + std::to_string(delivered_) + " (" +
                      std::to_string(got) + " of " + std::to_string(want) + " bytes of a " +
                      SizeText(size_.width, size_.height) + " RGBA frame)");
    }
    ++delivered_;
    return true;
  }
  std::string describe() const override {
    return "raw " + SizeText(size_.width, size_.height) + " frames from standard input";
  }

 private:
  Size size_;
  int64_t limit_;
  bool premultiplied_;
  int64_t delivered_ = 0;
};

// Draws each frame when asked. Its time comes from the frame number, not from a running sum, so
// rounding does not build up: frame 30 at 60 fps is drawn for 0.5 s.
class DemoSource : public FrameSource {
 public:
  DemoSource(Size size, int64_t frames, double fps, DemoBackdrop backdrop)
      : size_(size), frames_(frames), fps_(fps), backdrop_(backdrop) {}
  Size size() const override { return size_; }
  int64_t count() const override { return frames_; }
  bool Next(Image* frame) override {
    if (delivered_ >= frames_) return false;
    // Clip time is host time, so the figure moves at the same speed at any --fps.
    const double seconds = double(delivered_) / fps_;
    *frame = OnBackdrop(RenderDemoFrame(size_.width, size_.height, seconds), backdrop_, seconds);
    ++delivered_;
    return true;
  }
  std::string describe() const override {
    if (backdrop_ == DemoBackdrop::kNone) return "demo clip";
    return std::string("demo clip on the ") + DemoBackdropName(backdrop_) + " backdrop";
  }

 private:
  Size size_;
  int64_t frames_;
  double fps_;
  DemoBackdrop backdrop_;
  int64_t delivered_ = 0;
};

// Five characters is the shortest name with a stem, as in "a.png". Hidden files are passed over,
// and the extension may be in either case.
bool IsPngName(const std::string& name) {
  if (name.size() < 5 || name[0] == '.') return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".png";
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Lists the files of a numbered sequence, beginning at the lowest number from 0 to 9 that exists.
// A negative limit means no limit.
std::vector<std::string> PatternFiles(const std::string& pattern, int64_t limit) {
  const FramePattern names(pattern);
  // Sequences commonly start at 0 or 1; a few more starts are tolerated, as video
  // tools do.
  int64_t start = -1;
  for (int64_t n = 0; n <= 9; ++n) {
    if (IsRegularFile(names.Format(n))) {
      start = n;
      break;
    }
  }
  if (start < 0) {
    throw UsageError("cannot open input " + pattern + ": no file matches the pattern (tried " +
                     names.Format(0) + " to " + names.Format(9) + ")");
  }
  std::vector<std::string> paths;
  // The first gap ends the sequence: with files 1, 2 and 4 present, only 1 and 2 are used.
  for (int64_t n = start; limit < 0 || int64_t(paths.size()) < limit; ++n) {
    std::string path = names.Format(n);
    if (!IsRegularFile(path)) break;
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace

// Splits the pattern around its number: "f%04d.png" becomes the prefix "f", a width of 4 with zero
// padding, and the suffix ".png".
FramePattern::FramePattern(const std::string& pattern) {
  bool found = false;
  // Literal text goes to the prefix until the number is found, and to the suffix from then on.
  std::string* target = &prefix_;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%') {
      target->push_back(c);
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      target->push_back('%');
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool zero = false;
    // A leading 0 is the padding flag and not part of the width, so it has to be taken before the
    // digits are read.
    if (j < pattern.size() && pattern[j] == '0') {
      zero = true;
      ++j;
    }
    int width = 0;
    // Stopping once the width reaches 100 keeps a long digit run from overflowing the int.
    // "%12345d" stops at 123, and the check below then rejects it.
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100) {
      width = width * 10 + (pattern[j] - '0');
      ++j;
    }
    // This also catches a lone percent sign at the end and a second number in the pattern.
    if (j >= pattern.size() || pattern[j] != 'd' || found || width > 18) {
      throw UsageError("bad input pattern \"" + pattern +
                       "\": expected one %d, %4d or %04d (and %% for a percent sign)");
    }
    found = true;
    zeroPad_ = zero;
    width_ = width;
    target = &suffix_;
    // Leaves i on the 'd', which the loop's own increment then steps over.
    i = j;
  }
  if (!found) throw UsageError("bad input pattern \"" + pattern + "\": no %d in it");
}

// Pads but never cuts: with a width of 4 and zero padding, 7 becomes "0007" while 12345 keeps all
// its digits.
std::string FramePattern::Format(int64_t number) const {
  std::string digits = std::to_string(number);
  if (int(digits.size()) < width_) {
    digits.insert(0, size_t(width_) - digits.size(), zeroPad_ ? '0' : ' ');
  }
  return prefix_ + digits + suffix_;
}

// Walks both names in step, taking a pair of digit runs as one unit and anything else a character
// at a time.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // Compare by value: strip leading zeros, then longer is larger.
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // Comparing digit counts avoids converting to an integer, so runs of any length work. "f010"
      // against "f9" is two digits against one, so "f9" comes first.
      if (ei - si != ej - sj) return ei - si < ej - sj;
      // Both runs have the same number of digits here, so text order is also numeric order.
      const int cmp = a.compare(si, ei - si, b, sj, ej - sj);
      if (cmp != 0) return cmp < 0;
      // Equal values: fewer leading zeros first, so the order is still total.
      if (ei - i != ej - j) return ei - i < ej - j;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // The name that runs out first sorts first. Equal names give false, as std::sort requires of its
  // comparison.
  return a.size() - i < b.size() - j;
}

std::vector<std::string> ListPngFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    throw UsageError("cannot open input folder " + folder + ": " + std::strerror(errno));
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (IsPngName(name)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), NaturalLess);
  std::vector<std::string> paths;
  // An empty folder name cannot reach back(), since opendir refuses it above.
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  for (const std::string& name : names) {
    // The listing went by name alone; this drops entries such as a directory called "x.png".
    if (IsRegularFile(base + name)) paths.push_back(base + name);
  }
  return paths;
}

// The order of the tests decides what an ambiguous request means: raw input wins over a named one,
// no input means the demo, and an existing folder or file wins over reading its name as a pattern.
std::unique_ptr<FrameSource> OpenFrameSource(const Options& options) {
  if (options.rawIn.valid()) {
    return std::make_unique<RawSource>(options.rawIn, options.frames, options.premultiplied);
  }
  if (options.input.empty()) {
    const Size size = options.size.valid() ? options.size : Size{kDemoWidth, kDemoHeight};
    return std::make_unique<DemoSource>(size, options.frames > 0 ? options.frames : kDefaultFrames,
                                        options.fps, options.demoBackdrop);
  }
  const std::string& input = options.input;
  struct stat st {};
  if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::vector<std::string> paths = ListPngFiles(input);
    if (paths.empty()) throw UsageError("input folder " + input + " holds no PNG files");
    // The paths are already in natural order, so the cut keeps the first frames of the sequence.
    if (options.frames > 0 && int64_t(paths.size()) > options.frames) {
      paths.resize(size_t(options.frames));
    }
    return std::make_unique<SequenceSource>(std::move(paths), input, true);
  }
  // A regular file whose name merely contains a percent sign is opened as that file.
  if (input.find('%') != std::string::npos && !IsRegularFile(input)) {
    return std::make_unique<SequenceSource>(PatternFiles(input, options.frames), input, false);
  }
  // Asked again so that errno belongs to this path, as the checks since the first call may have
  // changed it.
  if (::stat(input.c_str(), &st) != 0) {
    throw UsageError("cannot open input " + input + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) throw UsageError("cannot open input " + input + ": not a file");
  const int64_t stillFrames = options.frames > 0 ? options.frames : kDefaultFrames;
  if (LooksLikePng(input)) return std::make_unique<StillSource>(input, stillFrames);
  auto video = std::make_unique<VideoSource>(input, options.frames);
  if (!video->still()) return video;
  // A JPEG, BMP, TIFF ... is a still like a PNG: its one picture, repeated.
  Image picture;
  // Only the first picture is needed; the decoder is released on return, and the still keeps the
  // pixels.
  if (!video->Next(&picture)) {
    throw ToolError("cannot read " + input + ": no picture could be decoded");
  }
  return std::make_unique<StillSource>(input, std::move(picture), stillFrames);
}

}  // namespace noxrender
