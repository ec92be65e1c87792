// Writes the rendered frames into a video file chosen by its extension: ".mov"
// ProRes 4444 with alpha, ".mp4" H.264 over an opaque background, ".webm" VP9 with
// alpha. The file is written under a hidden name beside the final one and renamed
// into place only by Finish, so an interrupted or failed render leaves no half file
// under the final name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "FrameSource.h"
#include "Image.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace noxrender {

enum class VideoFormat { kNone, kProRes4444, kH264, kVP9 };

// The format an output path asks for: kNone for a folder of PNG frames. A name with
// another media extension (".mkv", ".avi" ...) is a usage error, not a folder.
VideoFormat VideoFormatFor(const std::string& path);

// The metadata every file we write carries (the "comment" tag): how a later render
// knows a file is an earlier one of ours.
constexpr const char* kVideoMarkerKey = "comment";
constexpr const char* kVideoMarkerValue = "nox-render";

// True when `path` is a video file carrying that marker.
bool VideoHasRenderMarker(const std::string& path);

struct VideoSettings {
  Size size;
  Rational timeBase;                           // of the timestamps handed to Write
  Rational frameRate;                          // nominal, for the container
  std::array<uint8_t, 3> background{0, 0, 0};  // under transparency where alpha is lost
  const AVStream* audio = nullptr;             // copied through when the format holds it
  // A file that is not ours and appeared under the final name while this one was
  // written is kept either way; with this set the new file then goes under the next
  // free name beside it ("take-2.mov") instead of being dropped: a live take cannot be
  // made again.
  bool keepUnderFreeName = false;
};

// The first failure (a full disk, an encoder error) ends the file for good: the
// writer lets go of the encoder and the muxer, removes the working file and throws
// ToolError naming the final path; every later call throws that same line again and
// touches nothing, so a caller that goes on (a take finished on the way out, sound
// carried after a picture failed) is safe.
class VideoWriter {
 public:
  // Opens the encoder and the hidden working file; throws ToolError with one line
  // (the encoder's refusal of a size, a folder that cannot be written ...).
  VideoWriter(const std::string& path, VideoFormat format, const VideoSettings& settings);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // One frame of straight RGBA, top row first, at `timestamp` in the settings' time
  // base (increasing; a repeat is moved one tick on).
  void Write(const Image& straight, int64_t timestamp);
  // One packet of the audio stream given in the settings, in that stream's time base
  // and relative to the clip's start time. False when the format dropped audio.
  bool WriteAudio(AVPacket* packet);
  bool copiesAudio() const { return audioOut_ != nullptr; }
  // True when the container keeps audio that starts before the picture (MOV, MP4:
  // an edit list tells the reader to decode it and play none of it).
  bool keepsAudioBeforeStart() const;
  // A note for the user when the input's audio could not be carried; empty if none.
  const std::string& audioNote() const { return audioNote_; }
  // Flushes the encoder, closes the file and moves it to its final name. Once done,
  // a second call does nothing and Write or WriteAudio throw.
  void Finish();
  // True once a write failed: nothing more goes into the file.
  bool failed() const { return !failure_.empty(); }

  // The final name; changed by Finish when keepUnderFreeName had to be used.
  const std::string& path() const { return path_; }

 private:
  void Encode(AVFrame* frame);  // null flushes
  // Throws the failure again, or says that the file is already finished.
  void CheckOpen() const;
  [[noreturn]] void Fail(const std::string& what, int code);
  void Release();

  std::string path_;
  std::string working_;
  VideoFormat format_;
  VideoSettings settings_;
  AVFormatContext* muxer_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* videoOut_ = nullptr;
  AVStream* audioOut_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  Image composed_;
  int64_t lastTimestamp_ = -1;
  int64_t audioStart_ = 0;
  // The time base of the audio packets handed in, kept so that the stream they came
  // from may close (a looping player opens its clip again) while the file is written.
  Rational audioIn_;
  std::string audioNote_;
  std::string failure_;  // the line thrown by the first failure
  bool headerWritten_ = false;
  bool finished_ = false;
};

}  // namespace noxrender
