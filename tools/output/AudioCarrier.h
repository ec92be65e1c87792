// Carries a clip's sound into a video file beside the rendered frames, packet by
// packet without decoding: the sound of the part rendered, moved so that it starts
// with the output's first frame at 0, and ended with the picture.
//
// The start: PCM is cut by whole samples, so it starts within one sample of the
// picture. A compressed packet cannot be cut, and its decoder needs the packet before
// to start cleanly (AAC overlaps each packet with the one before). Where the
// container keeps sound that starts before the picture (MOV, MP4), that packet and
// the one the part starts in are kept, and the edit list the muxer writes for their
// time before 0 makes readers decode them and play from 0 on, to the sample. Other
// containers start with the first packet that lies mostly inside the part, within
// half a packet of the picture (10 ms for Opus or Vorbis at 48 kHz, not audible).
//
// The end: packets that begin after the last frame's end are dropped, and the packet
// that runs past it is cut there where the codec allows (PCM, by whole samples) or
// kept only if most of it lies before (compressed codecs), so the sound ends within
// half a packet of the picture.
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

  // Where the output begins in the clip (seconds from its first frame); called before
  // the first packet is carried, else the output begins where the clip does.
  void StartAt(double clipSeconds);
  // Writes the sound read so far that ends by `seconds` of the output, a time the
  // picture is known to reach; later packets wait for the picture.
  void CarryUntil(double seconds);
  // Reads the rest of the clip's sound and writes it up to `end` seconds of the
  // output, no further.
  void FinishAt(double end);

 private:
  bool Next();  // the next packet into pending_, false when none is waiting
  // Handles a packet that ends before the part begins or runs into its start; false
  // when the packet lies inside the part and is to be written whole.
  bool TookStart();
  void Write(AVPacket* packet);

  VideoSource* video_;
  VideoWriter* writer_;
  AVPacket* pending_ = nullptr;
  AVPacket* preroll_ = nullptr;  // the last compressed packet before the part
  bool havePending_ = false;
  bool havePreroll_ = false;
  bool started_ = false;  // a packet of the part has been written
  double start_ = 0.0;    // clip seconds of the output's 0
};

}  // namespace noxrender
