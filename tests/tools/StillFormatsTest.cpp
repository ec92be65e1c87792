// A still is a still in every picture format: a JPEG, BMP or TIFF repeats for
// --frames (or the default length) exactly as a PNG does, without a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngFiles.h"
#include "ToolRun.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace noxtools {
namespace {

// Both sizes are even because the JPEG cases store chroma at half resolution: planes 1 and 2 are
// 16 x 8.
constexpr int kWidth = 32;
constexpr int kHeight = 16;

// A picture file as an image encoder writes it: one packet is the whole file.
void WritePicture(const std::string& path, AVCodecID codecId, AVPixelFormat format) {
  const AVCodec* codec = avcodec_find_encoder(codecId);
  ASSERT_NE(codec, nullptr) << "FFmpeg has no " << avcodec_get_name(codecId) << " encoder";
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  encoder->width = kWidth;
  encoder->height = kHeight;
  encoder->pix_fmt = format;
  encoder->time_base = {1, 25};
  ASSERT_GE(avcodec_open2(encoder, codec, nullptr), 0);
  AVFrame* frame = av_frame_alloc();
  // av_frame_get_buffer works out the planes and their line sizes from these three fields, so they
  // must be set before it.
  frame->format = format;
  frame->width = kWidth;
  frame->height = kHeight;
  ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
  // Packed RGB formats have plane 0 only, so the loop ends at the first null plane. For the JPEG
  // cases plane 0 is a brightness ramp and the chroma planes hold 128, which is neutral. Whole
  // lines are filled, padding included, and the cast wraps the ramp at 256: x = 49 gives 0.
  for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
    for (int y = 0; y < (plane == 0 ? kHeight : kHeight / 2); ++y) {
      for (int x = 0; x < frame->linesize[plane]; ++x) {
        frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(plane == 0 ? 60 + x * 4 : 128);
      }
    }
  }
  frame->pts = 0;
  ASSERT_GE(avcodec_send_frame(encoder, frame), 0);
  // A null frame tells the encoder that no more input comes, so that the loop below also receives
  // a packet it held back.
  avcodec_send_frame(encoder, nullptr);
  AVPacket* packet = av_packet_alloc();
  std::string bytes;
  while (avcodec_receive_packet(encoder, packet) == 0) {
    bytes.append(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&encoder);
  ASSERT_FALSE(bytes.empty());
  WriteFileBytes(path, bytes);
}

TEST(StillFormats, EveryStillRepeatsLikeAPng) {
  struct Case {
    const char* name;
    const char* file;
    AVCodecID codec;
    AVPixelFormat format;
  } cases[] = {
      {"PNG", "photo.png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24},
      {"JPEG", "photo.jpg", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P},
      {"JPEG without its extension", "photo", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P},
      {"BMP", "photo.bmp", AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24},
      {"TIFF", "photo.tif", AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WritePicture(dir / c.file, c.codec, c.format);
    // A fatal assertion inside WritePicture returns from that helper only, so the test has to stop
    // itself here.
    if (::testing::Test::HasFatalFailure()) return;
    // The picture and the output folder are relative names, resolved against dir, which is passed
    // as the last argument.
    const ToolResult r = RunTool({"--plugin", ProbePluginPath(), c.file, "--frames", "4",
                                  "--sheet-frames", "0", "--out", "out", "-q"},
                                 "", dir.path());
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(ListFolder(dir / "out"),
              (std::vector<std::string>{"frame_0000.png", "frame_0001.png", "frame_0002.png",
                                        "frame_0003.png"}));
    const DecodedPng first = DecodePng(dir / "out/frame_0000.png");
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.width, uint32_t(kWidth));
    // The last of the four frames must equal the first, so the picture was repeated and not
    // followed by blank frames.
    EXPECT_EQ(DecodePng(dir / "out/frame_0003.png").bytes, first.bytes);
  }
}

}  // namespace
}  // namespace noxtools
