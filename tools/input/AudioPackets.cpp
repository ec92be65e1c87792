/*
 * Measures and trims compressed or PCM audio packets in seconds, working from their size,
 * timestamps and side data alone. PCM lengths come from the byte count and other lengths from the
 * packet's duration; the trimming step builds on both the start and the length.
 */
#include "AudioPackets.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

namespace noxrender {
namespace {

// Bytes of one sample of every channel for PCM, 0 for a compressed codec (some
// containers leave the block size unset, so it is worked out from the sample format).
int PcmFrameBytes(const AVCodecParameters* codec) {
  // Codecs without a fixed sample size report 0 bits, and 4-bit ADPCM fails the whole-byte test,
  // so both count as compressed. For 16-bit stereo with no block size set, the result is 16 / 8 *
  // 2 = 4 bytes.
  const int bits = av_get_exact_bits_per_sample(codec->codec_id);
  if (bits <= 0 || bits % 8 != 0 || codec->sample_rate <= 0) return 0;
  if (codec->block_align > 0) return codec->block_align;
  return bits / 8 * codec->ch_layout.nb_channels;
}

}  // namespace

double PacketStart(const AVPacket& packet, const AVStream& stream) {
  // The decoding time stands in for a missing presentation time; with neither, the packet counts
  // as starting at 0.
  const int64_t pts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  return pts == AV_NOPTS_VALUE ? 0.0 : double(pts) * av_q2d(stream.time_base);
}

double PacketLength(const AVPacket& packet, const AVStream& stream) {
  const AVCodecParameters* codec = stream.codecpar;
  if (const int bytes = PcmFrameBytes(codec)) {
    // Integer division drops an incomplete last frame: 4098 bytes at 4 bytes a frame count as
    // 1024.
    return double(packet.size / bytes) / double(codec->sample_rate);
  }
  return double(packet.duration) * av_q2d(stream.time_base);
}

bool IsPriming(const AVPacket& packet, const AVStream& stream) {
  size_t size = 0;
  const uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
  if (skip == nullptr || size < 4 || packet.duration <= 0) return false;
  // Samples skipped at the packet's start, little-endian.
  const uint32_t skipped = uint32_t(skip[0]) | uint32_t(skip[1]) << 8 | uint32_t(skip[2]) << 16 |
                           uint32_t(skip[3]) << 24;
  const int rate = stream.codecpar->sample_rate;
  if (rate <= 0) return false;
  // The duration is turned into samples to match the unit of the skip count: a 1024-sample packet
  // is priming when 1024 are skipped, but not when 1000 are.
  const int64_t samples = av_rescale_q(packet.duration, stream.time_base, AVRational{1, rate});
  return int64_t(skipped) >= samples;
}

bool EndPacketAt(AVPacket* packet, const AVStream& stream, double end) {
  const double start = PacketStart(*packet, stream), length = PacketLength(*packet, stream);
  if (start >= end) return false;
  if (start + length <= end) return true;
  const AVCodecParameters* codec = stream.codecpar;
  if (const int bytes = PcmFrameBytes(codec)) {
    // A packet starting at 1.0 s with an end of 1.01 s at 48000 Hz keeps 480 samples per channel.
    // Less than half a sample rounds to 0 and drops the packet.
    const int64_t keep = std::llround((end - start) * codec->sample_rate);
    if (keep <= 0) return false;
    packet->size = int(keep) * bytes;
    packet->duration = av_rescale_q(keep, AVRational{1, codec->sample_rate}, stream.time_base);
    return true;
  }
  // The packet stays if its midpoint is not past the end: one from 1.00 to 1.02 s is kept for an
  // end of 1.015 s and dropped for 1.005 s.
  return start + length / 2.0 <= end;
}

}  // namespace noxrender
