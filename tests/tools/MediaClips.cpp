/*
 * Builds small, repeatable clips from computed pixels and samples, and reads sound back by
 * demuxing alone, with no decoder. The AAC and AVI makers drive FFmpeg directly in one order: open
 * the encoder, copy its parameters to the stream, write the header, send frames and drain packets,
 * flush, write the trailer. The clip with sound goes through VideoWriter instead, fed with
 * computed gradients and the packets of an existing sound file. A failed ASSERT returns only from
 * the function it stands in, so a test that needs the file must check for a fatal failure itself.
 */
#include "MediaClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "VideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace noxtools {

using noxrender::Image;
using noxrender::VideoFormat;
using noxrender::VideoSettings;
using noxrender::VideoWriter;

// Both sides must be at least 2, since the ramps divide by w - 1 and h - 1 to reach exactly 255 in
// the last column and row. At w = 32, columns 0 to 7 are transparent.
Image Gradient(uint32_t w, uint32_t h, int index) {
  Image image(w, h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = image.pixel(x, y);
      p[0] = uint8_t((x * 255) / (w - 1));
      p[1] = uint8_t((y * 255) / (h - 1));
      // The cast wraps from index 7 on: 6 gives 240, 7 gives 280 - 256 = 24.
      p[2] = uint8_t(40 * index);
      p[3] = uint8_t(x < w / 4 ? 0 : 255);
    }
  }
  return image;
}

// Assembles the header by hand, so no encoder or muxer shapes the file. The default 4000 samples
// make 8000 bytes of data, half a second.
std::string Wav(uint32_t samples, bool tone) {
  const uint32_t rate = 8000, bytes = samples * 2;
  std::string wav = "RIFF";
  // WAV numbers are little-endian; shifting the bytes out gives that order on any host.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(char((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](uint16_t v) {
    wav.push_back(char(v & 0xFF));
    wav.push_back(char(v >> 8));
  };
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
  // data chunk's header make 36, plus the samples.
  u32(36 + bytes);
  wav += "WAVEfmt ";
  u32(16);
  // Format 1 is plain PCM, followed by one channel; further down, 2 is the bytes per sample frame
  // and 16 the bits per sample.
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  wav += "data";
  u32(bytes);
  for (uint32_t i = 0; i < samples; ++i) {
    // A peak of 9000 stays well inside 16 bits; 0.07 radians a sample is about 89 Hz at 8 kHz.
    const int v = tone ? int(std::lround(9000.0 * std::sin(i * 0.07))) : 0;
    u16(uint16_t(int16_t(v)));
  }
  return wav;
}

std::string SilentWav() { return Wav(); }

namespace {

// Everything the encoder has ready goes into the file.
void DrainAac(AVCodecContext* encoder, AVFormatContext* muxer, AVPacket* packet) {
  // Ends when the encoder wants more input, and also at its end after a flush, so the same loop
  // serves both.
  while (avcodec_receive_packet(encoder, packet) == 0) {
    // Writing the header may change the stream's time base, so the muxer's present one is read
    // here rather than assumed equal to the encoder's.
    av_packet_rescale_ts(packet, encoder->time_base, muxer->streams[0]->time_base);
    packet->stream_index = 0;
    // The muxer takes over the packet's data and leaves it blank, ready for the next receive
    // without an unref.
    ASSERT_GE(av_interleaved_write_frame(muxer, packet), 0);
  }
}

}  // namespace

void WriteAacTone(const std::string& path, double seconds) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  ASSERT_NE(codec, nullptr) << "FFmpeg has no AAC encoder";
  AVFormatContext* muxer = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&muxer, nullptr, "ipod", path.c_str()), 0);
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  encoder->sample_rate = 48000;
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder->bit_rate = 96000;
  encoder->time_base = {1, 48000};
  const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  av_channel_layout_copy(&encoder->ch_layout, &mono);
  // Puts the AAC configuration in the encoder's extradata, where this container needs it. It must
  // be set before the encoder opens, and the parameters copied after.
  encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ASSERT_GE(avcodec_open2(encoder, codec, nullptr), 0);
  AVStream* stream = avformat_new_stream(muxer, nullptr);
  avcodec_parameters_from_context(stream->codecpar, encoder);
  stream->time_base = encoder->time_base;
  ASSERT_GE(avio_open(&muxer->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(muxer, nullptr), 0);

  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const int64_t total = std::llround(seconds * 48000.0);
  // The encoder sets frame_size when opened. With 1024, one second is 46 full frames and a last
  // one of 896 samples.
  for (int64_t done = 0; done < total; done += encoder->frame_size) {
    frame->nb_samples = int(std::min<int64_t>(encoder->frame_size, total - done));
    // The unref at the end of each round clears these fields along with the buffer, so they are
    // set anew every time.
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    float* samples = reinterpret_cast<float*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i) {
      // The phase counts from the start of the file, not of the frame, so the tone runs on without
      // clicks at frame borders.
      samples[i] = float(0.3 * std::sin(double(done + i) * 2.0 * M_PI * 440.0 / 48000.0));
    }
    frame->pts = done;
    ASSERT_GE(avcodec_send_frame(encoder, frame), 0);
    av_frame_unref(frame);
    DrainAac(encoder, muxer, packet);
  }
  // A null frame flushes the encoder; without it the samples it still holds back would be missing
  // from the end.
  avcodec_send_frame(encoder, nullptr);
  DrainAac(encoder, muxer, packet);
  ASSERT_GE(av_write_trailer(muxer), 0);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&encoder);
  // Freeing the muxer does not close its output, so that comes first, and only after the trailer
  // is written.
  avio_closep(&muxer->pb);
  avformat_free_context(muxer);
}

// Gives an empty string and 0 streams when the file does not open. With several audio streams
// their bytes are mixed in file order.
std::string AudioBytes(const std::string& path, int* streams) {
  AVFormatContext* format = nullptr;
  std::string bytes;
  *streams = 0;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return bytes;
  avformat_find_stream_info(format, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    *streams += format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
  }
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      bytes.append(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return bytes;
}

void WriteClipWithSound(const std::string& path, const std::string& wavPath, int frames) {
  AVFormatContext* wav = nullptr;
  ASSERT_GE(avformat_open_input(&wav, wavPath.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(wav, nullptr), 0);
  {
    // The settings point at a stream owned by `wav`, so this block ends the writer's life before
    // `wav` is closed.
    VideoSettings s;
    s.size = noxrender::Size{32, 16};
    s.timeBase = {1, 30};
    s.frameRate = {30, 1};
    s.audio = wav->streams[0];
    VideoWriter writer(path, VideoFormat::kProRes4444, s);
    AVPacket* packet = av_packet_alloc();
    // Every packet is passed on without looking at its stream, which is why the input may hold
    // nothing but sound.
    while (av_read_frame(wav, packet) >= 0) {
      writer.WriteAudio(packet);
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    for (int i = 0; i < frames; ++i) writer.Write(Gradient(32, 16, i), i);
    writer.Finish();
  }
  avformat_close_input(&wav);
}

// Needs `chunks` no smaller than `frames`, or two pictures would fall on the same tick.
void WriteSparseAvi(const std::string& path, int frames, int chunks, int fps) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  ASSERT_NE(codec, nullptr) << "FFmpeg has no MJPEG encoder";
  AVFormatContext* muxer = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&muxer, nullptr, "avi", path.c_str()), 0);
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  encoder->width = 64;
  encoder->height = 36;
  encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
  encoder->time_base = {1, fps};
  encoder->framerate = {fps, 1};
  ASSERT_GE(avcodec_open2(encoder, codec, nullptr), 0);
  AVStream* stream = avformat_new_stream(muxer, nullptr);
  avcodec_parameters_from_context(stream->codecpar, encoder);
  stream->time_base = encoder->time_base;
  ASSERT_GE(avio_open(&muxer->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(muxer, nullptr), 0);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  for (int i = 0; i < frames; ++i) {
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? frame->height : frame->height / 2;
      for (int y = 0; y < rows; ++y) {
        // Fills whole lines, padding included. Chroma 128 is neutral, and its planes have half the
        // rows; the grey fits a byte up to frame 117.
        std::fill_n(frame->data[plane] + y * frame->linesize[plane], frame->linesize[plane],
                    uint8_t(plane == 0 ? 20 + 2 * i : 128));
      }
    }
    // First and last pictures land on the first and last tick: 4 frames over 10 chunks get ticks
    // 0, 3, 6 and 9. A single frame avoids the division by zero.
    frame->pts = frames > 1 ? int64_t(i) * (chunks - 1) / (frames - 1) : 0;
    ASSERT_GE(avcodec_send_frame(encoder, frame), 0);
    av_frame_unref(frame);
    while (avcodec_receive_packet(encoder, packet) == 0) {
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = 0;
      ASSERT_GE(av_interleaved_write_frame(muxer, packet), 0);
    }
  }
  avcodec_send_frame(encoder, nullptr);
  while (avcodec_receive_packet(encoder, packet) == 0) {
    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
    packet->stream_index = 0;
    ASSERT_GE(av_interleaved_write_frame(muxer, packet), 0);
  }
  ASSERT_GE(av_write_trailer(muxer), 0);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&encoder);
  avio_closep(&muxer->pb);
  avformat_free_context(muxer);
}

double AudioSeconds(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1.0;
  avformat_find_stream_info(format, nullptr);
  const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  double end = -1.0, videoStart = 0.0;
  bool haveVideoStart = false;
  AVPacket* packet = av_packet_alloc();
  // Without an audio stream the loop never runs and `end` stays -1.
  while (audio >= 0 && av_read_frame(format, packet) >= 0) {
    const AVStream* stream = format->streams[packet->stream_index];
    const double tb = av_q2d(stream->time_base);
    // The first timed picture packet sets the origin; with no picture it stays at zero.
    if (packet->stream_index == video && !haveVideoStart && packet->pts != AV_NOPTS_VALUE) {
      videoStart = double(packet->pts) * tb;
      haveVideoStart = true;
    }
    if (packet->stream_index == audio && packet->pts != AV_NOPTS_VALUE) {
      // PCM packets may not say how long they are; their size does.
      const AVCodecParameters* codec = stream->codecpar;
      double length = double(packet->duration) * tb;
      const int bits = av_get_exact_bits_per_sample(codec->codec_id);
      // Zero bits means a compressed codec, whose packet duration is kept. For 16-bit mono at 8
      // kHz, 1600 bytes are 800 samples, or 0.1 s.
      if (bits > 0) {
        const int frameBytes = bits / 8 * codec->ch_layout.nb_channels;
        length = double(packet->size / frameBytes) / codec->sample_rate;
      }
      end = std::max(end, double(packet->pts) * tb + length);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  // The -1 is passed through as it is, not shifted by the picture's start.
  return end < 0.0 ? end : end - videoStart;
}

}  // namespace noxtools
