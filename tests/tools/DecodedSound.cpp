/*
 * Reads a file once from start to end, decodes its best audio stream and keeps the first channel
 * as floats. The same pass notes when the first audio packet begins and when the first timed video
 * packet does, and the difference is taken at the end. A file that does not open or has no audio
 * gives an empty DecodedSound with rate 0.
 */
#include "DecodedSound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace noxtools {
namespace {

// Interleaved formats hold the channels side by side, so sample i of the first channel lies at i
// times the channel count; in planar ones data[0] is that channel alone. 16-bit values are divided
// by 32768: 16384 becomes 0.5.
float SampleAt(const AVFrame* frame, int i) {
  switch (frame->format) {
    case AV_SAMPLE_FMT_S16:
      return float(reinterpret_cast<const int16_t*>(
                 frame->data[0])[i * frame->ch_layout.nb_channels]) /
             32768.0f;
    case AV_SAMPLE_FMT_S16P:
      return float(reinterpret_cast<const int16_t*>(frame->data[0])[i]) / 32768.0f;
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(frame->data[0])[i * frame->ch_layout.nb_channels];
    case AV_SAMPLE_FMT_FLTP:
      return reinterpret_cast<const float*>(frame->data[0])[i];
    default:
      return 0.0f;
  }
}

void Receive(AVCodecContext* decoder, AVFrame* frame, DecodedSound* sound) {
  while (avcodec_receive_frame(decoder, frame) == 0) {
    for (int i = 0; i < frame->nb_samples; ++i) sound->samples.push_back(SampleAt(frame, i));
    av_frame_unref(frame);
  }
}

}  // namespace

DecodedSound DecodeSound(const std::string& path) {
  DecodedSound sound;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return sound;
  avformat_find_stream_info(format, nullptr);
  const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (audio < 0) {
    avformat_close_input(&format);
    return sound;
  }
  const AVStream* stream = format->streams[audio];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  // Gives the unit of the packets' timestamps, which the decoder needs to correct them when it
  // drops skipped samples.
  decoder->pkt_timebase = stream->time_base;
  avcodec_open2(decoder, codec, nullptr);
  sound.rate = decoder->sample_rate;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool first = true, haveVideo = false;
  double videoStart = 0.0;
  while (av_read_frame(format, packet) >= 0) {
    const double tb = av_q2d(format->streams[packet->stream_index]->time_base);
    // Without video the index is negative and matches no packet, so videoStart stays 0.
    if (packet->stream_index == video && !haveVideo && packet->pts != AV_NOPTS_VALUE) {
      videoStart = double(packet->pts) * tb;
      haveVideo = true;
    }
    if (packet->stream_index == audio) {
      if (first) {
        sound.firstPacket = double(packet->pts) * tb;
        sound.packetSeconds = double(packet->duration) * tb;
        first = false;
      }
      avcodec_send_packet(decoder, packet);
      Receive(decoder, frame, &sound);
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  Receive(decoder, frame, &sound);
  // Done after the loop because the first video packet may come later in the file than the first
  // audio packet.
  sound.firstPacket -= videoStart;
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return sound;
}

}  // namespace noxtools
