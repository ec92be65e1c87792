/*
 * Carries a clip's sound into a recording as undecoded packets, in step with the frames shown.
 * Frames that follow on in clip time form a stretch, which has one fixed shift from clip time to
 * take time. Frame extends the stretch and writes the packets that end within it; a jump closes it
 * through EndStretch and opens another. At most one packet is held between calls, in pending_.
 */
#include "TakeSound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

#include "ToolError.h"
#include "VideoSource.h"
#include "VideoWriter.h"

namespace noxlive {
namespace {

// Bytes of one sample of every channel for PCM, 0 for a compressed codec.
int PcmFrameBytes(const AVCodecParameters* codec) {
  const int bits = av_get_exact_bits_per_sample(codec->codec_id);
  if (bits <= 0 || bits % 8 != 0 || codec->sample_rate <= 0) return 0;
  if (codec->block_align > 0) return codec->block_align;
  // For 16-bit stereo this gives 16 / 8 * 2 = 4 bytes.
  return bits / 8 * codec->ch_layout.nb_channels;
}

// Packets a hair before a frame's start belong to it (timestamps are rounded).
constexpr double kSlack = 1e-6;

}  // namespace

TakeSound::TakeSound(noxrender::VideoWriter* writer) : writer_(writer) {
  pending_ = av_packet_alloc();
  if (pending_ == nullptr) throw noxrender::ToolError("out of memory");
}

TakeSound::~TakeSound() { av_packet_free(&pending_); }

// Fetches only when nothing is held, so a packet that Frame left waiting comes up again; Drop or
// Write has to release it first.
bool TakeSound::Next(noxrender::VideoSource* source) {
  if (!havePending_) havePending_ = source->TakeAudioPacket(pending_);
  return havePending_;
}

double TakeSound::Start(noxrender::VideoSource* source) const {
  const int64_t pts = pending_->pts != AV_NOPTS_VALUE ? pending_->pts : pending_->dts;
  return pts == AV_NOPTS_VALUE ? 0.0 : double(pts) * av_q2d(source->audioStream()->time_base);
}

double TakeSound::Duration(noxrender::VideoSource* source) const {
  const AVCodecParameters* codec = source->audioStream()->codecpar;
  if (const int bytes = PcmFrameBytes(codec)) {
    return double(pending_->size / bytes) / double(codec->sample_rate);
  }
  return double(pending_->duration) * av_q2d(source->audioStream()->time_base);
}

void TakeSound::Drop() {
  av_packet_unref(pending_);
  havePending_ = false;
}

void TakeSound::Write(noxrender::VideoSource* source) {
  // Where the packet sits in the take.
  const AVRational tb = source->audioStream()->time_base;
  // If the clip's 5.0 s was shown at take time 2.0 s, shift_ is -3.0 and a packet at 5.02 s lands
  // at 2.02 s.
  const int64_t at = std::llround((Start(source) + shift_) / av_q2d(tb));
  pending_->pts = at;
  pending_->dts = at;
  writer_->WriteAudio(pending_);
  av_packet_unref(pending_);
  havePending_ = false;
}

void TakeSound::Frame(noxrender::VideoSource* source, double clip, double take, double duration) {
  if (source == nullptr || source->audioStream() == nullptr) return;
  // At 25 fps, a start more than 0.02 s away from the expected one is a jump; less counts as
  // rounding and keeps the shift, so the sound runs on unbroken.
  if (!inStretch_ || std::fabs(clip - end_) > duration / 2.0) {
    if (inStretch_) EndStretch(source);
    inStretch_ = true;
    stretchStart_ = clip;
    shift_ = take - clip;
  }
  end_ = clip + duration;
  while (Next(source)) {
    const double start = Start(source), length = Duration(source);
    if (start < stretchStart_ - kSlack) {
      Drop();  // sound of frames played before the take (or this stretch) began
    } else if (start + length <= end_ + kSlack) {
      Write(source);
    } else {
      break;  // waits for the frames that reach its end
    }
  }
}

void TakeSound::EndStretch(noxrender::VideoSource* source) {
  if (!inStretch_ || source == nullptr || source->audioStream() == nullptr) return;
  inStretch_ = false;
  const AVCodecParameters* codec = source->audioStream()->codecpar;
  const AVRational tb = source->audioStream()->time_base;
  while (Next(source)) {
    const double start = Start(source), length = Duration(source);
    if (start < stretchStart_ - kSlack || start >= end_) {
      Drop();
      continue;
    }
    if (start + length > end_ + kSlack) {
      if (const int bytes = PcmFrameBytes(codec)) {
        // PCM is cut to the sample: 0.01 s left at 48000 Hz keeps 480 samples of each channel.
        const int64_t keep = std::llround((end_ - start) * codec->sample_rate);
        if (keep <= 0) {
          Drop();
          continue;
        }
        pending_->size = int(keep) * bytes;
        pending_->duration = av_rescale_q(keep, AVRational{1, codec->sample_rate}, tb);
      } else if (start + length / 2.0 > end_) {
        // A compressed packet cannot be cut, so it goes when more than half of it lies past the
        // end.
        Drop();
        continue;
      }
    }
    Write(source);
  }
}

}  // namespace noxlive
