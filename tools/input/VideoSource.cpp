/*
 * Demuxes and decodes a video file or camera with FFmpeg and hands out RGBA pictures of one fixed
 * size, with timestamps counted from the first frame. The constructor opens the container and
 * decoder; Next then takes frames out of the decoder, feeding it through ReadPacket whenever it
 * runs dry, and Convert stamps and recolours each one. ReadPacket sets the audio packets it meets
 * aside in a queue, which TakeAudioPacket empties on the same zero point as the pictures. When the
 * decoder has given its last frame, CheckComplete compares what came out with what the container
 * promised. DrainAudio gives up the video stream, so it belongs after the last wanted frame.
 */
#include "VideoSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>

#include "Png.h"
#include "ToolError.h"

namespace noxrender {
namespace {

std::string SizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// VP8 and VP9 keep alpha in a side channel that only libvpx's own decoders read;
// FFmpeg's built-in ones would hand out opaque frames.
const AVCodec* DecoderFor(const AVStream* stream) {
  const AVDictionaryEntry* alphaMode = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
  const bool sideAlpha = alphaMode != nullptr && std::strcmp(alphaMode->value, "1") == 0;
  if (sideAlpha && stream->codecpar->codec_id == AV_CODEC_ID_VP9) {
    // An FFmpeg built without libvpx yields null here, and the choice falls through to the default
    // decoder: the clip still plays, but without its transparency.
    if (const AVCodec* vpx = avcodec_find_decoder_by_name("libvpx-vp9")) return vpx;
  }
  if (sideAlpha && stream->codecpar->codec_id == AV_CODEC_ID_VP8) {
    if (const AVCodec* vpx = avcodec_find_decoder_by_name("libvpx")) return vpx;
  }
  return avcodec_find_decoder(stream->codecpar->codec_id);
}

Rational ToRational(AVRational r) { return Rational{r.num, r.den}; }

}  // namespace

std::string MediaErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A name ending in .png in any case is enough, whatever the file holds; otherwise the first eight
// bytes decide. A file that cannot be opened or is shorter than the signature gives false.
bool LooksLikePng(const std::string& path) {
  std::string lower = path;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The size test comes first because size() - 4 would wrap around for a shorter name.
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0) return true;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char head[8] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return got == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

VideoSource::VideoSource(const std::string& path, int64_t limit)
    : VideoSource(path, limit, false) {}

std::unique_ptr<VideoSource> VideoSource::OpenCamera(const std::string& device) {
  return std::unique_ptr<VideoSource>(new VideoSource(device, -1, true));
}

// A constructor that throws never reaches the destructor, so the failure branches below release
// what has been opened before they throw.
VideoSource::VideoSource(const std::string& path, int64_t limit, bool camera)
    : path_(path), limit_(limit), camera_(camera) {
  // This level is process-wide: it also silences any other use of FFmpeg in the same program.
  av_log_set_level(AV_LOG_QUIET);  // failures are reported here, in one line
  const AVInputFormat* device = nullptr;
  if (camera) {
    avdevice_register_all();
    device = av_find_input_format("video4linux2");
    if (device == nullptr) throw ToolError("cannot open camera " + path + ": no V4L2 support");
  }
  // With a null device FFmpeg probes the format itself. On failure it frees the context and leaves
  // format_ null, so the branches below have nothing to close.
  int r = avformat_open_input(&format_, path.c_str(), device, nullptr);
  // A device or file that is not there was named wrongly (exit code 2); one that is
  // there but will not open failed.
  const int code = r == AVERROR(ENOENT) ? kExitUsage : kExitFailure;
  if (r < 0 && camera) {
    throw ToolError("cannot open camera " + path + ": " + MediaErrorText(r), code);
  }
  if (r < 0) {
    if (r == AVERROR(ENOENT) || r == AVERROR(EACCES) || r == AVERROR(EISDIR)) {
      throw ToolError("cannot open input " + path + ": " + MediaErrorText(r), code);
    }
    throw ToolError("cannot read " + path + ": not a video file, or a damaged or truncated one (" +
                    MediaErrorText(r) + ")");
  }
  r = avformat_find_stream_info(format_, nullptr);
  if (r < 0) {
    avformat_close_input(&format_);
    throw ToolError("cannot read " + path + ": damaged or truncated (" + MediaErrorText(r) + ")");
  }
  videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex_ < 0) {
    avformat_close_input(&format_);
    throw ToolError("cannot read " + path + ": the file holds no video stream");
  }
  AVStream* video = format_->streams[videoIndex_];
  // Passing the video's index prefers sound from the same programme. Without an audio stream the
  // result is negative and audio_ stays null.
  const int audioIndex =
      av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
  if (audioIndex >= 0) audio_ = format_->streams[audioIndex];
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    if (int(i) != videoIndex_ && int(i) != audioIndex) {
      format_->streams[i]->discard = AVDISCARD_ALL;
    }
  }

  const AVCodec* codec = DecoderFor(video);
  if (codec == nullptr) {
    // The name is taken before the close, which frees `video` along with its container.
    const std::string name = avcodec_get_name(video->codecpar->codec_id);
    avformat_close_input(&format_);
    throw ToolError("cannot read " + path + ": unsupported video codec " + name);
  }
  decoder_ = avcodec_alloc_context3(codec);
  decoded_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (decoder_ == nullptr || decoded_ == nullptr || packet_ == nullptr) {
    Release();
    throw ToolError("out of memory");
  }
  r = avcodec_parameters_to_context(decoder_, video->codecpar);
  if (r >= 0) {
    // The codec parameters carry no time unit, so the decoder is told separately what the packets'
    // timestamps count.
    decoder_->pkt_timebase = video->time_base;
    decoder_->thread_count = 0;  // as many as the machine has
    r = avcodec_open2(decoder_, codec, nullptr);
  }
  if (r < 0) {
    const std::string name = avcodec_get_name(video->codecpar->codec_id);
    Release();
    throw ToolError("cannot read " + path + ": cannot decode its " + name + " video (" +
                    MediaErrorText(r) + ")");
  }
  const int w = video->codecpar->width, h = video->codecpar->height;
  // The upper bound also keeps the arithmetic in Convert small: 16384 pixels make a row of 65536
  // bytes, and the largest picture takes 1 GiB.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
    Release();
    throw ToolError("cannot read " + path + ": unsupported picture size " + std::to_string(w) +
                    "x" + std::to_string(h));
  }
  size_ = Size{uint32_t(w), uint32_t(h)};
  timeBase_ = ToRational(video->time_base);
  timed_ = timeBase_.valid();
  AVRational rate = video->avg_frame_rate;
  // If neither rate is usable frameRate_ stays unset, and CheckComplete assumes a frame of 0.1 s.
  if (rate.num <= 0 || rate.den <= 0) rate = video->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) frameRate_ = ToRational(rate);
  declaredFrames_ = video->nb_frames > 0 ? video->nb_frames : 0;
  count_ = declaredFrames_ > 0 ? declaredFrames_ : -1;
  // The smaller of the two wins: 300 declared frames with a limit of 100 give 100, with a limit of
  // 500 they give 300. An unknown length takes the limit, or stays -1 without one.
  if (limit_ >= 0 && (count_ < 0 || count_ > limit_)) count_ = limit_;
}

VideoSource::~VideoSource() { Release(); }

// Works on a half-built object and may run twice: the FFmpeg calls accept null, and the pointers
// are null afterwards. The queue is cleared because the loop frees through copies of its pointers.
void VideoSource::Release() {
  for (AVPacket* p : audioPackets_) av_packet_free(&p);
  audioPackets_.clear();
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_packet_free(&packet_);
  av_frame_free(&decoded_);
  avcodec_free_context(&decoder_);
  avformat_close_input(&format_);
}

// On true, packet_ holds a video packet that the caller must unref before the next read.
bool VideoSource::ReadPacket() {
  for (;;) {
    const int r = av_read_frame(format_, packet_);
    if (r == AVERROR_EOF) return false;
    // Only frames already handed out count here. An error before the first one, or from a camera,
    // throws instead.
    if (r < 0 && delivered_ > 0 && !camera_) {
      // Damaged past this point: the frames before are kept, and the end says why.
      damage_ =
          "damaged after frame " + std::to_string(delivered_) + " (" + MediaErrorText(r) + ")";
      return false;
    }
    if (r < 0) {
      throw ToolError("cannot read " + path_ + " after frame " + std::to_string(delivered_) +
                      ": damaged or truncated (" + MediaErrorText(r) + ")");
    }
    if (packet_->stream_index == videoIndex_) return true;
    if (audio_ != nullptr && packet_->stream_index == audio_->index) {
      // The clone shares the packet's data by reference, so the unref below does not take it from
      // the queue.
      AVPacket* copy = av_packet_clone(packet_);
      if (copy == nullptr) throw ToolError("out of memory");
      audioPackets_.push_back(copy);
    }
    av_packet_unref(packet_);
  }
}

// Receiving comes before sending: one packet may yield several frames or none, and the decoder is
// fed only after it has asked for more.
bool VideoSource::Next(Image* frame) {
  // Stopping at the limit skips CheckComplete, so a clip cut short on purpose is not reported as
  // truncated.
  if (ended_ || (limit_ >= 0 && delivered_ >= limit_)) return false;
  for (;;) {
    int r = avcodec_receive_frame(decoder_, decoded_);
    if (r == 0) {
      // Convert must run before the count goes up, since it knows the first frame by delivered_
      // being 0.
      Convert(frame);
      av_frame_unref(decoded_);
      ++delivered_;
      return true;
    }
    if (r == AVERROR_EOF) {
      ended_ = true;
      // A failed read can look like a plain end of file to the demuxer, so the byte stream's own
      // error is asked for. Devices may have no byte stream, hence the null test.
      if (format_->pb != nullptr && format_->pb->error < 0) {
        throw ToolError("cannot read " + path_ + ": " + MediaErrorText(format_->pb->error));
      }
      CheckComplete();
      return false;
    }
    if (r != AVERROR(EAGAIN)) {
      throw ToolError("cannot decode frame " + std::to_string(delivered_) + " of " + path_ + ": " +
                      MediaErrorText(r));
    }
    // No more input can follow the flush, so a decoder that still asks for some would keep this
    // loop going forever.
    if (draining_) {
      ended_ = true;
      return false;
    }
    if (!ReadPacket()) {
      draining_ = true;
      // The null packet starts the flush: frames held back for reordering or by decoder threads
      // come out on the next turns, and then the end is reported.
      avcodec_send_packet(decoder_, nullptr);
      continue;
    }
    r = avcodec_send_packet(decoder_, packet_);
    av_packet_unref(packet_);
    if (r < 0 && r != AVERROR(EAGAIN)) {
      throw ToolError("cannot decode frame " + std::to_string(delivered_) + " of " + path_ +
                      ": damaged or truncated (" + MediaErrorText(r) + ")");
    }
  }
}

void VideoSource::Convert(Image* frame) {
  const AVFrame* f = decoded_;
  const int64_t ts = f->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) {
    // A stream without timestamps: the host clock takes over from here on.
    timed_ = timed_ && delivered_ > 0;
    // A gap in a timed stream moves on one tick, from 3000 to 3001. If the very first frame has no
    // time, timed_ goes off and the frame number stands in.
    timestamp_ = timed_ ? timestamp_ + 1 : delivered_;
  } else {
    if (!haveFirst_) {
      firstTimestamp_ = ts;
      haveFirst_ = true;
    }
    // Host time never runs backwards, whatever the file says.
    const int64_t t = ts - firstTimestamp_;
    // With a first timestamp of 9000, a frame at 12000 becomes 3000; one at 11000 after it would
    // be 2000 and is raised to 3001.
    timestamp_ = delivered_ == 0 ? 0 : std::max(t, timestamp_ + 1);
  }

  const AVPixelFormat from = AVPixelFormat(f->format);
  // The context is reused while size and pixel format stay the same and rebuilt when they change
  // in mid-stream.
  scaler_ =
      sws_getCachedContext(scaler_, f->width, f->height, from, int(size_.width), int(size_.height),
                           AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr) {
    const char* name = av_get_pix_fmt_name(from);
    throw ToolError("cannot read " + path_ + ": unsupported pixel format " +
                    (name ? name : "unknown"));
  }
  // The file's own colour matrix and range, so a round trip keeps the colours.
  const AVCodecParameters* declared = format_->streams[videoIndex_]->codecpar;
  AVColorSpace matrix = f->colorspace;
  if (matrix == AVCOL_SPC_UNSPECIFIED) matrix = declared->color_space;
  // The cast works because both sets of constants follow the same numbering; BT.709, for one, is 1
  // in each.
  const int space = matrix == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(matrix);
  const bool fullRange =
      f->color_range == AVCOL_RANGE_JPEG ||
      (f->color_range == AVCOL_RANGE_UNSPECIFIED && declared->color_range == AVCOL_RANGE_JPEG);
  // Set for every frame, as a reused context keeps the details of the one before. The output is
  // full range, with brightness 0 and contrast and saturation at 1.0, which is 1 << 16 in 16.16
  // fixed point.
  sws_setColorspaceDetails(scaler_, sws_getCoefficients(space), fullRange ? 1 : 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  *frame = Image(size_.width, size_.height);
  uint8_t* planes[4] = {frame->rgba.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {int(size_.width) * 4, 0, 0, 0};
  sws_scale(scaler_, f->data, f->linesize, 0, f->height, planes, strides);
  if (f->width != int(size_.width) || f->height != int(size_.height)) {
    // Resampled to the first frame's size; worth knowing, not worth failing over.
    static bool told = false;
    // The flag is shared by all sources in the process, so reopening a clip does not repeat the
    // warning.
    if (!told) {
      std::fprintf(stderr, "nox-render: warning: %s changes size to %s; resampled to %s\n",
                   path_.c_str(), SizeText(uint32_t(f->width), uint32_t(f->height)).c_str(),
                   SizeText(size_.width, size_.height).c_str());
      told = true;
    }
  }
}

void VideoSource::CheckComplete() {
  if (delivered_ == 0)
    throw ToolError("cannot read " + path_ + ": no video frame could be decoded");
  // ReadPacket has already noted the read error itself, which says more than a comparison of
  // lengths.
  if (!damage_.empty()) return;
  auto truncated = [&](const std::string& how) {
    damage_ = "truncated or damaged; it ends after frame " + std::to_string(delivered_) + how;
  };
  // The stated length, where there is one, and how far the frames' timestamps reach.
  // Timestamps are trusted over a frame count: a clip with a variable frame rate in a
  // container that keeps a constant one (AVI) counts the empty ticks between its
  // frames as frames, yet its last frame still lands at its stated end.
  const AVStream* video = format_->streams[videoIndex_];
  double length = -1.0;
  if (video->duration != AV_NOPTS_VALUE && video->duration > 0) {
    length = double(video->duration) * av_q2d(video->time_base);
  } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    length = double(format_->duration) / AV_TIME_BASE;
  }
  const double frame = frameRate_.valid() ? 1.0 / frameRate_.value() : 0.1;
  // The last frame's start plus its own duration. At 25 frames a second in milliseconds, a last
  // timestamp of 4960 reaches 5.00 s; against a stated 10 s that is short, while a gap of up to
  // two frames (0.08 s) is let pass.
  const double reached = timed_ ? double(timestamp_) * timeBase_.value() + frame : 0.0;
  const bool measured = timed_ && length > 0.0;
  const bool shortInTime = measured && reached + 2.0 * frame < length;
  // Without usable times a lower count alone means truncated; with them, the clip must also end
  // early.
  if (declaredFrames_ > 0 && delivered_ < declaredFrames_ && (!measured || shortInTime)) {
    truncated(" of " + std::to_string(declaredFrames_));
  } else if (shortInTime) {
    char how[96];
    std::snprintf(how, sizeof how, " at %.2f s of %.2f s", reached, length);
    truncated(how);
  }
}

bool VideoSource::still() const {
  if (camera_ || format_ == nullptr || format_->iformat == nullptr) return false;
  const std::string name = format_->iformat->name;
  const std::string pipe = "_pipe";
  // FFmpeg's single-picture demuxers are "image2" or end in "_pipe", such as "jpeg_pipe". A
  // declared count of 0 means unknown and still passes below.
  const bool pictureDemuxer =
      name == "image2" || (name.size() > pipe.size() &&
                           name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0);
  return pictureDemuxer && declaredFrames_ <= 1 && audio_ == nullptr;
}

bool VideoSource::TakeAudioPacket(AVPacket* into) {
  if (audioPackets_.empty()) return false;
  AVPacket* p = audioPackets_.front();
  audioPackets_.pop_front();
  // Moves the contents into the caller's packet, which must be blank because it is overwritten
  // without an unref; only the empty shell is freed here.
  av_packet_move_ref(into, p);
  av_packet_free(&p);
  // Relative to the first video frame, as the rendered frames are.
  if (haveFirst_) {
    // The start is converted to the audio's unit: 9000 at 1/90000 is 0.1 s, or 4800 at 1/48000.
    // Sound from before the first picture gets negative times.
    const int64_t shift =
        av_rescale_q(firstTimestamp_, format_->streams[videoIndex_]->time_base, audio_->time_base);
    if (into->pts != AV_NOPTS_VALUE) into->pts -= shift;
    if (into->dts != AV_NOPTS_VALUE) into->dts -= shift;
  }
  return true;
}

// Video packets that still turn up are dropped unread, while ReadPacket goes on queueing the audio
// for TakeAudioPacket.
void VideoSource::DrainAudio() {
  if (audio_ == nullptr) return;
  // Only audio is wanted from here on.
  format_->streams[videoIndex_]->discard = AVDISCARD_ALL;
  while (ReadPacket()) av_packet_unref(packet_);
}

}  // namespace noxrender
