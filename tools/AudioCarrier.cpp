#include "AudioCarrier.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

#include "ToolError.h"
#include "VideoSource.h"
#include "VideoWriter.h"

namespace noxrender {
namespace {

// Bytes of one sample of every channel for PCM, 0 for a compressed codec (some
// containers leave the block size unset, so it is worked out from the sample format).
int PcmFrameBytes(const AVCodecParameters* codec) {
  const int bits = av_get_exact_bits_per_sample(codec->codec_id);
  if (bits <= 0 || bits % 8 != 0 || codec->sample_rate <= 0) return 0;
  if (codec->block_align > 0) return codec->block_align;
  return bits / 8 * codec->ch_layout.nb_channels;
}

}  // namespace

AudioCarrier::AudioCarrier(VideoSource* video, VideoWriter* writer)
    : video_(video), writer_(writer) {
  if (video_ == nullptr || writer_ == nullptr || !writer_->copiesAudio() ||
      video_->audioStream() == nullptr) {
    video_ = nullptr;
    return;
  }
  pending_ = av_packet_alloc();
  if (pending_ == nullptr) throw ToolError("out of memory");
}

AudioCarrier::~AudioCarrier() { av_packet_free(&pending_); }

bool AudioCarrier::Next() {
  if (!havePending_) havePending_ = video_->TakeAudioPacket(pending_);
  return havePending_;
}

double AudioCarrier::Start() const {
  const AVRational tb = video_->audioStream()->time_base;
  const int64_t pts = pending_->pts != AV_NOPTS_VALUE ? pending_->pts : pending_->dts;
  return pts == AV_NOPTS_VALUE ? 0.0 : double(pts) * av_q2d(tb);
}

double AudioCarrier::Duration() const {
  const AVCodecParameters* codec = video_->audioStream()->codecpar;
  if (const int bytes = PcmFrameBytes(codec)) {
    return double(pending_->size / bytes) / double(codec->sample_rate);
  }
  return double(pending_->duration) * av_q2d(video_->audioStream()->time_base);
}

void AudioCarrier::Write() {
  writer_->WriteAudio(pending_);
  av_packet_unref(pending_);
  havePending_ = false;
}

void AudioCarrier::CarryUntil(double seconds) {
  if (video_ == nullptr) return;
  while (Next() && Start() + Duration() <= seconds) Write();
}

void AudioCarrier::FinishAt(double end) {
  if (video_ == nullptr) return;
  video_->DrainAudio();
  const AVCodecParameters* codec = video_->audioStream()->codecpar;
  const AVRational tb = video_->audioStream()->time_base;
  while (Next()) {
    const double start = Start(), length = Duration();
    if (start >= end) {
      av_packet_unref(pending_);
      havePending_ = false;
      continue;
    }
    if (start + length > end) {
      if (const int bytes = PcmFrameBytes(codec)) {
        // Whole samples up to the end, no more.
        const int64_t keep = std::llround((end - start) * codec->sample_rate);
        if (keep <= 0) {
          av_packet_unref(pending_);
          havePending_ = false;
          continue;
        }
        pending_->size = int(keep) * bytes;
        pending_->duration = av_rescale_q(keep, AVRational{1, codec->sample_rate}, tb);
      } else if (start + length / 2.0 > end) {
        av_packet_unref(pending_);
        havePending_ = false;
        continue;
      }
    }
    Write();
  }
}

}  // namespace noxrender
