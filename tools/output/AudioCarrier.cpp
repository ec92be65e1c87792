#include "AudioCarrier.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>

#include "AudioPackets.h"
#include "ToolError.h"
#include "VideoSource.h"
#include "VideoWriter.h"

namespace noxrender {
namespace {

// Packets a hair before a frame's start belong to it (timestamps are rounded).
constexpr double kSlack = 1e-6;

}  // namespace

AudioCarrier::AudioCarrier(VideoSource* video, VideoWriter* writer)
    : video_(video), writer_(writer) {
  if (video_ == nullptr || writer_ == nullptr || !writer_->copiesAudio() ||
      video_->audioStream() == nullptr) {
    video_ = nullptr;
    return;
  }
  pending_ = av_packet_alloc();
  preroll_ = av_packet_alloc();
  if (pending_ == nullptr || preroll_ == nullptr) throw ToolError("out of memory");
}

AudioCarrier::~AudioCarrier() {
  av_packet_free(&pending_);
  av_packet_free(&preroll_);
}

void AudioCarrier::StartAt(double clipSeconds) { start_ = clipSeconds; }

bool AudioCarrier::Next() {
  if (!havePending_) havePending_ = video_->TakeAudioPacket(pending_);
  return havePending_;
}

void AudioCarrier::Write(AVPacket* packet) {
  // The output's sound starts with its picture at 0.
  const AVRational tb = video_->audioStream()->time_base;
  const int64_t shift = std::llround(start_ / av_q2d(tb));
  if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
  writer_->WriteAudio(packet);
  av_packet_unref(packet);
}

bool AudioCarrier::TookStart() {
  if (started_) return false;
  const AVStream& stream = *video_->audioStream();
  const double start = PacketStart(*pending_, stream), length = PacketLength(*pending_, stream);
  if (start >= start_ - kSlack) {
    // The first packet inside the part: the decoder's packet before goes first.
    if (havePreroll_) Write(preroll_);
    havePreroll_ = false;
    started_ = true;
    return false;
  }
  const AVCodecParameters* codec = stream.codecpar;
  const int bits = av_get_exact_bits_per_sample(codec->codec_id);
  const bool pcm = bits > 0 && bits % 8 == 0 && codec->sample_rate > 0;
  if (start + length <= start_ + kSlack) {
    // Sound of frames before the part: PCM needs none of it; of compressed sound the
    // last packet is kept for the decoder, where the container can hold it.
    if (!pcm && writer_->keepsAudioBeforeStart()) {
      av_packet_unref(preroll_);
      av_packet_move_ref(preroll_, pending_);
      havePreroll_ = true;
    } else {
      av_packet_unref(pending_);
    }
    havePending_ = false;
    return true;
  }
  // The packet the part starts in.
  started_ = true;
  if (pcm) {
    const int frameBytes =
        codec->block_align > 0 ? codec->block_align : bits / 8 * codec->ch_layout.nb_channels;
    const int64_t skip = std::llround((start_ - start) * codec->sample_rate);
    if (skip > 0 && int64_t(pending_->size) > skip * frameBytes) {
      pending_->data += skip * frameBytes;
      pending_->size -= int(skip * frameBytes);
      const int64_t moved = av_rescale_q(skip, AVRational{1, codec->sample_rate}, stream.time_base);
      if (pending_->pts != AV_NOPTS_VALUE) pending_->pts += moved;
      if (pending_->dts != AV_NOPTS_VALUE) pending_->dts += moved;
      if (pending_->duration > 0)
        pending_->duration = std::max<int64_t>(0, pending_->duration - moved);
    }
    return false;
  }
  if (writer_->keepsAudioBeforeStart()) {
    if (havePreroll_) Write(preroll_);
    havePreroll_ = false;
    return false;
  }
  // Without room before the picture the packet goes only when mostly inside the part,
  // and starts at 0.
  if (start + length / 2.0 < start_) {
    started_ = false;
    av_packet_unref(pending_);
    havePending_ = false;
    return true;
  }
  const int64_t zero = std::llround(start_ / av_q2d(stream.time_base));
  if (pending_->pts != AV_NOPTS_VALUE) pending_->pts = zero;
  if (pending_->dts != AV_NOPTS_VALUE) pending_->dts = zero;
  return false;
}

void AudioCarrier::CarryUntil(double seconds) {
  if (video_ == nullptr) return;
  const AVStream& stream = *video_->audioStream();
  while (Next()) {
    if (TookStart()) continue;
    if (PacketStart(*pending_, stream) + PacketLength(*pending_, stream) >
        start_ + seconds + kSlack)
      break;
    Write(pending_);
    havePending_ = false;
  }
}

void AudioCarrier::FinishAt(double end) {
  if (video_ == nullptr) return;
  video_->DrainAudio();
  while (Next()) {
    if (TookStart()) continue;
    if (EndPacketAt(pending_, *video_->audioStream(), start_ + end)) {
      Write(pending_);
    } else {
      av_packet_unref(pending_);
    }
    havePending_ = false;
  }
}

}  // namespace noxrender
