// The clip's sound under a live take. The take's frames are stretches of the clip
// played in order (a loop starts a new stretch); each stretch gets the clip's own
// sound packets for the frames recorded, moved to where those frames sit in the take,
// and the sound of a stretch ends with its last frame (PCM cut by whole samples,
// compressed packets kept only when mostly inside).
#pragma once

#include <cstdint>

struct AVPacket;

namespace noxrender {
class VideoSource;
class VideoWriter;
}  // namespace noxrender

namespace noxlive {

class TakeSound {
 public:
  // The writer must carry audio (its copiesAudio()) and outlive this.
  explicit TakeSound(noxrender::VideoWriter* writer);
  ~TakeSound();
  TakeSound(const TakeSound&) = delete;
  TakeSound& operator=(const TakeSound&) = delete;

  // A frame recorded: it shows the clip at `clip` seconds (from its first frame) for
  // `duration` seconds, at `take` seconds into the take; `source` is the clip playing.
  void Frame(noxrender::VideoSource* source, double clip, double take, double duration);
  // The stretch from `source` ends (the clip loops or the take stops): its sound up to
  // the end of the last frame recorded, none after.
  void EndStretch(noxrender::VideoSource* source);

 private:
  bool Next(noxrender::VideoSource* source);
  void Write(noxrender::VideoSource* source);
  void Drop();

  noxrender::VideoWriter* writer_;
  AVPacket* pending_ = nullptr;
  bool havePending_ = false;
  bool inStretch_ = false;
  bool wroteAny_ = false;
  double stretchStart_ = 0.0;  // clip time of the stretch's first frame
  double shift_ = 0.0;         // take time minus clip time in this stretch
  double end_ = 0.0;           // clip time where the last frame recorded ends
};

}  // namespace noxlive
