/*
 * Opens a media file with FFmpeg, decodes until its video stream yields one picture and copies
 * that picture's samples into plain 16-bit vectors. DecodeFirstPicture does the opening and runs
 * the packet loop, with its FFmpeg objects held by a Decoder on the stack; CopyPlanes turns the
 * decoded frame into a DecodedPlanes that no longer depends on FFmpeg's memory. The two measuring
 * functions work on that copy alone and bring its samples to the 8-bit scale.
 */
#include "DecodedPlanes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace noxtools {
namespace {

// Owns what DecodeFirstPicture opens, so every way out closes it.
struct Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // The pointers start out null and FFmpeg's free functions accept that, so this also works when
  // opening stopped halfway.
  ~Decoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

DecodedPlanes CopyPlanes(const AVFrame* frame) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  // Planar RGB formats exist too, so the planar flag alone would let them through.
  if (desc == nullptr || (desc->flags & AV_PIX_FMT_FLAG_RGB) ||
      !(desc->flags & AV_PIX_FMT_FLAG_PLANAR))
    throw std::runtime_error("the picture is not planar Y'CbCr");
  DecodedPlanes out;
  out.width = frame->width;
  out.height = frame->height;
  // Rounds up, so an odd size keeps its last chroma column: at 4:2:0 a width of 5 gives 3.
  out.chromaWidth = AV_CEIL_RSHIFT(frame->width, desc->log2_chroma_w);
  out.chromaHeight = AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h);
  out.bits = desc->comp[0].depth;
  out.pixelFormat = desc->name;
  const char* matrix = av_color_space_name(frame->colorspace);
  const char* range = av_color_range_name(frame->color_range);
  out.matrix = matrix ? matrix : "unknown";
  out.range = range ? range : "unknown";
  for (int p = 0; p < 3; ++p) {
    const int w = p == 0 ? out.width : out.chromaWidth;
    const int h = p == 0 ? out.height : out.chromaHeight;
    const int plane = desc->comp[p].plane;
    out.plane[p].resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
      // linesize counts bytes and may include padding, so the row is found on a byte pointer and
      // cast to 16 bits only afterwards.
      const uint8_t* row = frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane];
      for (int x = 0; x < w; ++x) {
        out.plane[p][size_t(y) * size_t(w) + size_t(x)] =
            out.bits > 8 ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
      }
    }
  }
  return out;
}

}  // namespace

DecodedPlanes DecodeFirstPicture(const std::string& path) {
  Decoder d;
  if (avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0)
    throw std::runtime_error("cannot open " + path);
  if (avformat_find_stream_info(d.format, nullptr) < 0)
    throw std::runtime_error("no stream information in " + path);
  const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) throw std::runtime_error("no video in " + path);
  const AVCodecParameters* parameters = d.format->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (codec == nullptr) throw std::runtime_error("no decoder for " + path);
  d.codec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(d.codec, parameters);
  if (avcodec_open2(d.codec, codec, nullptr) < 0) throw std::runtime_error("decoder refused");
  bool flushing = false;
  for (;;) {
    const int r = avcodec_receive_frame(d.codec, d.frame);
    if (r == 0) return CopyPlanes(d.frame);
    if (r != AVERROR(EAGAIN) || flushing) break;
    if (av_read_frame(d.format, d.packet) < 0) {
      // A null packet starts draining, which brings out pictures the decoder still holds back;
      // flushing keeps the loop from reading on after that.
      avcodec_send_packet(d.codec, nullptr);
      flushing = true;
      continue;
    }
    if (d.packet->stream_index == stream) avcodec_send_packet(d.codec, d.packet);
    av_packet_unref(d.packet);
  }
  throw std::runtime_error("no picture decodes in " + path);
}

double MeanOn8Bits(const DecodedPlanes& planes, int which) {
  double sum = 0.0;
  for (uint16_t v : planes.plane[which]) sum += v;
  // With 10 bits the factor is 2^-2 = 0.25, so a sample of 512 counts as 128.
  const double scale = std::ldexp(1.0, 8 - planes.bits);
  return sum / double(planes.plane[which].size()) * scale;
}

double MaxDeviationOn8Bits(const DecodedPlanes& planes, int which, double value) {
  const double scale = std::ldexp(1.0, 8 - planes.bits);
  double worst = 0.0;
  for (uint16_t v : planes.plane[which]) worst = std::max(worst, std::abs(v * scale - value));
  return worst;
}

}  // namespace noxtools
