/*
 * Moves audio packets from the source to the writer through one reused packet. Next fills it only
 * when it is free, and Write or a drop in FinishAt frees it again. CarryUntil can therefore stop
 * at a packet that ends too late and find it still waiting on the next call.
 */
#include "AudioCarrier.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "AudioPackets.h"
#include "ToolError.h"
#include "VideoSource.h"
#include "VideoWriter.h"

namespace noxrender {

AudioCarrier::AudioCarrier(VideoSource* video, VideoWriter* writer)
    : video_(video), writer_(writer) {
  if (video_ == nullptr || writer_ == nullptr || !writer_->copiesAudio() ||
      video_->audioStream() == nullptr) {
    // A null video_ marks the carrier as idle: CarryUntil and FinishAt return at once, and
    // pending_ stays null.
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

void AudioCarrier::Write() {
  writer_->WriteAudio(pending_);
  av_packet_unref(pending_);
  havePending_ = false;
}

void AudioCarrier::CarryUntil(double seconds) {
  if (video_ == nullptr) return;
  const AVStream& stream = *video_->audioStream();
  while (Next() && PacketStart(*pending_, stream) + PacketLength(*pending_, stream) <= seconds) {
    Write();
  }
}

void AudioCarrier::FinishAt(double end) {
  if (video_ == nullptr) return;
  video_->DrainAudio();
  while (Next()) {
    if (EndPacketAt(pending_, *video_->audioStream(), end)) {
      Write();
    } else {
      av_packet_unref(pending_);
      havePending_ = false;
    }
  }
}

}  // namespace noxrender
