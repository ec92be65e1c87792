// Frames of a video file (any container and codec FFmpeg's libraries decode), as
// straight RGBA with the clip's own timing and, when it has one, its audio packets
// for copying into the output untouched.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "FrameSource.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace noxrender {

class VideoSource : public FrameSource {
 public:
  // Opens the first video stream of `path`; throws ToolError with a one-line reason
  // when the file is no video, is damaged or uses a codec nobody here decodes.
  // `limit` < 0: every frame.
  VideoSource(const std::string& path, int64_t limit);
  // A camera through libavdevice's V4L2 input ("/dev/video0"): endless, timed by its
  // capture clock.
  static std::unique_ptr<VideoSource> OpenCamera(const std::string& device);
  ~VideoSource() override;
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  Size size() const override { return size_; }
  int64_t count() const override { return count_; }
  bool Next(Image* frame) override;
  std::string describe() const override { return (camera_ ? "camera " : "video ") + path_; }
  std::vector<std::string> inputs() const override { return {path_}; }
  bool timed() const override { return timed_; }
  Rational timeBase() const override { return timeBase_; }
  Rational frameRate() const override { return frameRate_; }
  int64_t timestamp() const override { return timestamp_; }
  std::string damage() const override { return damage_; }

  // A file of one picture (JPEG, BMP, TIFF, WebP ...), read by a demuxer for single
  // images rather than as a clip.
  bool still() const;

  // The audio stream to copy, or null. Its packets are collected while the video is
  // read; TakeAudioPacket hands them out in file order (false when none is waiting).
  const AVStream* audioStream() const { return audio_; }
  bool TakeAudioPacket(AVPacket* into);
  // Reads the rest of the audio once the last video frame is out.
  void DrainAudio();

 private:
  VideoSource(const std::string& path, int64_t limit, bool camera);
  void Release();
  bool ReadPacket();  // false at the end of the file
  void Convert(Image* frame);
  // At the end of the file: notes in damage_ when it ended before the clip said it
  // would; throws when not one frame could be decoded.
  void CheckComplete();

  std::string path_;
  int64_t limit_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* decoded_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int videoIndex_ = -1;
  AVStream* audio_ = nullptr;
  std::deque<AVPacket*> audioPackets_;
  Size size_;
  int64_t count_ = -1;
  int64_t declaredFrames_ = 0;  // what the container says it holds; 0 unknown
  bool timed_ = false;
  Rational timeBase_;
  Rational frameRate_;
  int64_t firstTimestamp_ = 0;
  bool haveFirst_ = false;
  int64_t timestamp_ = 0;
  int64_t delivered_ = 0;
  bool draining_ = false;
  bool ended_ = false;
  bool camera_ = false;
  std::string damage_;
};

// True when the file is one to hand to VideoSource rather than read as a PNG still.
bool LooksLikePng(const std::string& path);

// "Invalid data found when processing input" for an FFmpeg error code.
std::string MediaErrorText(int code);

}  // namespace noxrender
