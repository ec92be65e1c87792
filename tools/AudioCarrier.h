// Carries a clip's sound into a video file beside the rendered frames, packet by
// packet without decoding, and ends it with the picture: packets that begin after the
// last frame's end are dropped, and the packet that runs past it is cut there where
// the codec allows (PCM, by whole samples) or kept only if most of it lies before
// (compressed codecs), so the sound ends within half a packet of the picture.
#pragma once

#include <cstdint>

struct AVPacket;

namespace noxrender {

class VideoSource;
class VideoWriter;

class AudioCarrier {
 public:
  // Both must outlive the carrier; nothing is carried when the writer dropped audio.
  AudioCarrier(VideoSource* video, VideoWriter* writer);
  ~AudioCarrier();
  AudioCarrier(const AudioCarrier&) = delete;
  AudioCarrier& operator=(const AudioCarrier&) = delete;

  // Writes the sound read so far that ends by `seconds` (from the clip's first frame),
  // a time the picture is known to reach; later packets wait for the picture.
  void CarryUntil(double seconds);
  // Reads the rest of the clip's sound and writes it up to `end` seconds, no further.
  void FinishAt(double end);

 private:
  bool Next();  // the next packet into pending_, false when none is waiting
  void Write();

  VideoSource* video_;
  VideoWriter* writer_;
  AVPacket* pending_ = nullptr;
  bool havePending_ = false;
};

}  // namespace noxrender
