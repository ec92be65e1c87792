#include "TakeSound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

#include "AudioPackets.h"
#include "ToolError.h"
#include "VideoSource.h"
#include "VideoWriter.h"

namespace noxlive {
namespace {

// Packets a hair before a frame's start belong to it (timestamps are rounded).
constexpr double kSlack = 1e-6;

}  // namespace

TakeSound::TakeSound(noxrender::VideoWriter* writer) : writer_(writer) {
  pending_ = av_packet_alloc();
  if (pending_ == nullptr) throw noxrender::ToolError("out of memory");
}

TakeSound::~TakeSound() { av_packet_free(&pending_); }

bool TakeSound::Next(noxrender::VideoSource* source) {
  if (!havePending_) havePending_ = source->TakeAudioPacket(pending_);
  return havePending_;
}

void TakeSound::Drop() {
  av_packet_unref(pending_);
  havePending_ = false;
}

void TakeSound::Write(noxrender::VideoSource* source) {
  // Where the packet sits in the take.
  const AVRational tb = source->audioStream()->time_base;
  const int64_t at = std::llround(
      (noxrender::PacketStart(*pending_, *source->audioStream()) + shift_) / av_q2d(tb));
  pending_->pts = at;
  pending_->dts = at;
  writer_->WriteAudio(pending_);
  av_packet_unref(pending_);
  havePending_ = false;
  wroteAny_ = true;
}

void TakeSound::Frame(noxrender::VideoSource* source, double clip, double take, double duration) {
  if (source == nullptr || source->audioStream() == nullptr) return;
  if (!inStretch_ || std::fabs(clip - end_) > duration / 2.0) {
    if (inStretch_) EndStretch(source);
    inStretch_ = true;
    stretchStart_ = clip;
    shift_ = take - clip;
  }
  end_ = clip + duration;
  while (Next(source)) {
    const AVStream& stream = *source->audioStream();
    const double start = noxrender::PacketStart(*pending_, stream);
    const double length = noxrender::PacketLength(*pending_, stream);
    if (start < stretchStart_ - kSlack) {
      // The encoder's priming just before the take's first sound is kept: the decoder
      // needs it to start the sound cleanly and plays none of it. Later stretches go
      // without, as their sound would overlap the stretch before.
      if (!wroteAny_ && start + length >= stretchStart_ - kSlack &&
          noxrender::IsPriming(*pending_, stream)) {
        Write(source);
      } else {
        Drop();  // sound of frames played before the take (or this stretch) began
      }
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
  const AVStream& stream = *source->audioStream();
  while (Next(source)) {
    // Sound of frames before the stretch began, or after its last frame, is left out.
    if (noxrender::PacketStart(*pending_, stream) >= stretchStart_ - kSlack &&
        noxrender::EndPacketAt(pending_, stream, end_)) {
      Write(source);
    } else {
      Drop();
    }
  }
}

}  // namespace noxlive
