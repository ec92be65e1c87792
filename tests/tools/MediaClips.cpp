#include "MediaClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "VideoWriter.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace noxtools {

using noxrender::Image;
using noxrender::VideoFormat;
using noxrender::VideoSettings;
using noxrender::VideoWriter;

Image Gradient(uint32_t w, uint32_t h, int index) {
  Image image(w, h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = image.pixel(x, y);
      p[0] = uint8_t((x * 255) / (w - 1));
      p[1] = uint8_t((y * 255) / (h - 1));
      p[2] = uint8_t(40 * index);
      p[3] = uint8_t(x < w / 4 ? 0 : 255);
    }
  }
  return image;
}

std::string Wav(uint32_t samples, bool tone) {
  const uint32_t rate = 8000, bytes = samples * 2;
  std::string wav = "RIFF";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(char((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](uint16_t v) {
    wav.push_back(char(v & 0xFF));
    wav.push_back(char(v >> 8));
  };
  u32(36 + bytes);
  wav += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  wav += "data";
  u32(bytes);
  for (uint32_t i = 0; i < samples; ++i) {
    const int v = tone ? int(std::lround(9000.0 * std::sin(i * 0.07))) : 0;
    u16(uint16_t(int16_t(v)));
  }
  return wav;
}

std::string SilentWav() { return Wav(); }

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
    VideoSettings s;
    s.size = noxrender::Size{32, 16};
    s.timeBase = {1, 30};
    s.frameRate = {30, 1};
    s.audio = wav->streams[0];
    VideoWriter writer(path, VideoFormat::kProRes4444, s);
    AVPacket* packet = av_packet_alloc();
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

double AudioSeconds(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1.0;
  avformat_find_stream_info(format, nullptr);
  const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  double end = -1.0, videoStart = 0.0;
  bool haveVideoStart = false;
  AVPacket* packet = av_packet_alloc();
  while (audio >= 0 && av_read_frame(format, packet) >= 0) {
    const AVStream* stream = format->streams[packet->stream_index];
    const double tb = av_q2d(stream->time_base);
    if (packet->stream_index == video && !haveVideoStart && packet->pts != AV_NOPTS_VALUE) {
      videoStart = double(packet->pts) * tb;
      haveVideoStart = true;
    }
    if (packet->stream_index == audio && packet->pts != AV_NOPTS_VALUE) {
      // PCM packets may not say how long they are; their size does.
      const AVCodecParameters* codec = stream->codecpar;
      double length = double(packet->duration) * tb;
      const int bits = av_get_exact_bits_per_sample(codec->codec_id);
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
  return end < 0.0 ? end : end - videoStart;
}

}  // namespace noxtools
