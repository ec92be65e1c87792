/*
 * Encodes pictures with FFmpeg into a working file that takes the final name only when complete.
 * The constructor sets up encoder, streams, file header and pixel converter in that order; Write
 * then converts a picture and passes it to Encode, while WriteAudio copies sound packets into the
 * same muxer. Finish drains the encoder, writes the trailer and commits the file. FFmpeg errors go
 * through Fail, which frees everything, removes the working file and stores the message that
 * CheckOpen throws again on later calls.
 */
#include "VideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "OutputFile.h"
#include "ToolError.h"
#include "VideoSource.h"

namespace noxrender {
namespace {

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "v1.2/out" has no extension, while
  // "v1.2/Out.MOV" gives ".mov".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

struct EncoderChoice {
  const char* encoder;
  const char* label;  // for messages
  AVPixelFormat pixels;
  // False makes Write blend the picture over the background before conversion.
  bool alpha;
};

EncoderChoice ChoiceFor(VideoFormat format) {
  switch (format) {
    case VideoFormat::kProRes4444:
      return {"prores_ks", "ProRes 4444", AV_PIX_FMT_YUVA444P10LE, true};
    case VideoFormat::kH264:
      return {"libx264", "H.264", AV_PIX_FMT_YUV420P, false};
    case VideoFormat::kVP9:
      return {"libvpx-vp9", "VP9", AV_PIX_FMT_YUVA420P, true};
    case VideoFormat::kNone:
      break;
  }
  return {nullptr, "", AV_PIX_FMT_NONE, false};
}

AVRational ToAV(Rational r) { return AVRational{r.num, r.den}; }

}  // namespace

// An extension not known here means a folder of PNG files. The listed media types are refused
// instead, or "out.mkv" would become a folder of that name.
VideoFormat VideoFormatFor(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".mov") return VideoFormat::kProRes4444;
  if (ext == ".mp4") return VideoFormat::kH264;
  if (ext == ".webm") return VideoFormat::kVP9;
  static const char* const kOtherMedia[] = {".mkv", ".avi", ".m4v", ".mxf", ".gif", ".flv",
                                            ".ts",  ".wmv", ".ogv", ".mpg", ".mpeg"};
  for (const char* other : kOtherMedia) {
    if (ext == other) {
      throw UsageError("cannot write " + path + ": " + ext.substr(1) +
                       " output is not supported; use .mov (ProRes 4444), .mp4 (H.264), "
                       ".webm (VP9) or a folder for PNG frames");
    }
  }
  return VideoFormat::kNone;
}

bool VideoHasRenderMarker(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* format = nullptr;
  // A file FFmpeg cannot open counts as unmarked. On failure avformat_open_input frees the context
  // itself, so there is nothing to close.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
  const AVDictionaryEntry* tag = av_dict_get(format->metadata, kVideoMarkerKey, nullptr, 0);
  // The tag points into the context's metadata, so it is compared before the context is closed.
  const bool marked = tag != nullptr && std::strcmp(tag->value, kVideoMarkerValue) == 0;
  avformat_close_input(&format);
  return marked;
}

// A constructor that throws gets no destructor call, so from the first allocation on, errors must
// go through Fail, which cleans up itself.
VideoWriter::VideoWriter(const std::string& path, VideoFormat format, const VideoSettings& settings)
    : path_(path), format_(format), settings_(settings) {
  av_log_set_level(AV_LOG_QUIET);
  const EncoderChoice choice = ChoiceFor(format);
  // kNone has no encoder name and ends in the error below, so a writer exists only for a real
  // video format.
  const AVCodec* codec = choice.encoder ? avcodec_find_encoder_by_name(choice.encoder) : nullptr;
  if (codec == nullptr) {
    throw ToolError("cannot write " + path + ": this FFmpeg has no " + choice.label + " encoder (" +
                    (choice.encoder ? choice.encoder : "none") + ")");
  }
  // libx264 refuses odd sides for 4:2:0 itself, but leaks on that path; say it first.
  if (format == VideoFormat::kH264 &&
      (settings.size.width % 2 != 0 || settings.size.height % 2 != 0)) {
    throw ToolError("cannot write " + path + ": the H.264 encoder refuses " +
                    std::to_string(settings.size.width) + "x" +
                    std::to_string(settings.size.height) + " (it needs even sides)");
  }
  // Same folder, so the final rename never crosses file systems; same extension, so
  // the muxer is the one the final name asks for.
  working_ = WorkingPathFor(path, LowerExtension(path));

  int r = avformat_alloc_output_context2(&muxer_, nullptr, nullptr, working_.c_str());
  if (r < 0 || muxer_ == nullptr) Fail("cannot set up the file", r);
  encoder_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (encoder_ == nullptr || frame_ == nullptr || packet_ == nullptr) Fail("out of memory", 0);

  encoder_->width = int(settings.size.width);
  encoder_->height = int(settings.size.height);
  encoder_->pix_fmt = choice.pixels;
  // The timestamps given to Write count in this unit.
  encoder_->time_base = ToAV(settings.timeBase);
  encoder_->thread_count = 0;  // as many as the machine has: encoding is the tool's main cost
  if (settings.frameRate.valid()) encoder_->framerate = ToAV(settings.frameRate);
  // BT.601, the matrix FFmpeg's readers assume for untagged streams: the tags below
  // do not survive every muxer, and a reader that guesses must guess right.
  encoder_->colorspace = AVCOL_SPC_SMPTE170M;
  encoder_->color_primaries = AVCOL_PRI_SMPTE170M;
  encoder_->color_trc = AVCOL_TRC_SMPTE170M;
  encoder_->color_range = AVCOL_RANGE_MPEG;
  // Such containers keep the codec's setup data in the file header instead of in the packets. The
  // flag must be set before the encoder is opened.
  if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  switch (format) {
    case VideoFormat::kProRes4444:
      av_dict_set(&options, "profile", "4444", 0);
      av_dict_set(&options, "vendor", "apl0", 0);
      break;
    case VideoFormat::kH264:
      av_dict_set(&options, "crf", "18", 0);
      av_dict_set(&options, "preset", "fast", 0);
      break;
    case VideoFormat::kVP9:
      av_dict_set(&options, "crf", "24", 0);
      // libvpx treats crf as constant quality only with a bitrate of 0; otherwise the bitrate caps
      // it.
      av_dict_set(&options, "b", "0", 0);
      av_dict_set(&options, "deadline", "good", 0);
      av_dict_set(&options, "cpu-used", "4", 0);
      av_dict_set(&options, "row-mt", "1", 0);
      break;
    case VideoFormat::kNone:
      break;
  }
  r = avcodec_open2(encoder_, codec, &options);
  // avcodec_open2 leaves the options it did not use in the dictionary, which stays ours to free.
  av_dict_free(&options);
  if (r < 0) {
    Fail(std::string("the ") + choice.label + " encoder refuses " +
             std::to_string(settings.size.width) + "x" + std::to_string(settings.size.height),
         r);
  }

  videoOut_ = avformat_new_stream(muxer_, nullptr);
  if (videoOut_ == nullptr) Fail("out of memory", 0);
  // Only a wish: avformat_write_header may choose another time base, which is why Encode rescales
  // the packets.
  videoOut_->time_base = encoder_->time_base;
  if (settings.frameRate.valid()) videoOut_->avg_frame_rate = ToAV(settings.frameRate);
  r = avcodec_parameters_from_context(videoOut_->codecpar, encoder_);
  if (r < 0) Fail("cannot set up the video stream", r);
  // Tells WebM readers that the stream carries alpha.
  if (format == VideoFormat::kVP9) av_dict_set(&videoOut_->metadata, "alpha_mode", "1", 0);

  if (settings.audio != nullptr) {
    const AVCodecID id = settings.audio->codecpar->codec_id;
    // The sound is copied without re-encoding, so the container must accept the input's codec. If
    // it does not, the video is still written and audioNote_ says why it is silent.
    if (avformat_query_codec(muxer_->oformat, id, FF_COMPLIANCE_NORMAL) == 1) {
      audioOut_ = avformat_new_stream(muxer_, nullptr);
      if (audioOut_ == nullptr) Fail("out of memory", 0);
      r = avcodec_parameters_copy(audioOut_->codecpar, settings.audio->codecpar);
      if (r < 0) Fail("cannot set up the audio stream", r);
      audioOut_->codecpar->codec_tag = 0;  // the new container picks its own tag
      audioOut_->time_base = settings.audio->time_base;
      // Kept apart from the output stream's time base, which the muxer may change; WriteAudio
      // converts from this one.
      audioIn_ = Rational{settings.audio->time_base.num, settings.audio->time_base.den};
    } else {
      audioNote_ = std::string("the input's ") + avcodec_get_name(id) + " audio cannot go into " +
                   LowerExtension(path) + " files; written without sound";
    }
  }

  av_dict_set(&muxer_->metadata, kVideoMarkerKey, kVideoMarkerValue, 0);
  r = avio_open(&muxer_->pb, working_.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) Fail("cannot create the file", r);
  MarkWorkingFile(working_);
  // The colour matrix is part of the picture: say which one, so no reader guesses.
  AVDictionary* muxOptions = nullptr;
  if (format == VideoFormat::kProRes4444 || format == VideoFormat::kH264) {
    av_dict_set(&muxOptions, "movflags", "+write_colr", 0);
  }
  // Streams and metadata must be complete by now, as the header describes them.
  r = avformat_write_header(muxer_, &muxOptions);
  av_dict_free(&muxOptions);
  if (r < 0) Fail("cannot write the file header", r);
  headerWritten_ = true;

  frame_->format = encoder_->pix_fmt;
  frame_->width = encoder_->width;
  frame_->height = encoder_->height;
  // Some encoders (ProRes) write the colour description of each picture from the frame,
  // and a reader believes the picture's own over the container's.
  frame_->colorspace = encoder_->colorspace;
  frame_->color_primaries = encoder_->color_primaries;
  frame_->color_trc = encoder_->color_trc;
  frame_->color_range = encoder_->color_range;
  // Allocates by the format and size set above, so those must come first.
  r = av_frame_get_buffer(frame_, 0);
  if (r < 0) Fail("out of memory", r);
  scaler_ =
      sws_getContext(encoder_->width, encoder_->height, AV_PIX_FMT_RGBA, encoder_->width,
                     encoder_->height, encoder_->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr) Fail("cannot convert to the encoder's pixel format", 0);
  // RGB in full range to the BT.601 matrix in video range, as the stream declares.
  sws_setColorspaceDetails(scaler_, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                           sws_getCoefficients(SWS_CS_DEFAULT), 0, 0, 1 << 16, 1 << 16);
}

VideoWriter::~VideoWriter() {
  Release();
  // A writer dropped before Finish leaves no partial file. After Fail or a failed commit working_
  // is empty, and nothing is unlinked here.
  if (!finished_ && !working_.empty()) ::unlink(working_.c_str());
}

// May run twice, from Fail and again from the destructor, so the pointers end up null. The file is
// closed first because avformat_free_context does not close it.
void VideoWriter::Release() {
  if (muxer_ != nullptr && muxer_->pb != nullptr) avio_closep(&muxer_->pb);
  avformat_free_context(muxer_);
  muxer_ = nullptr;
  avcodec_free_context(&encoder_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  // Streams belong to the muxer: gone with it.
  videoOut_ = nullptr;
  audioOut_ = nullptr;
}

// After a failure the FFmpeg objects are gone; throwing here keeps callers from reaching the null
// pointers.
void VideoWriter::CheckOpen() const {
  if (!failure_.empty()) throw ToolError(failure_);
  if (finished_) throw ToolError("cannot write " + path_ + ": the file is already finished");
}

// Does not return. Only a negative code adds FFmpeg's own text; 0 is for failures that have none.
// Clearing working_ tells the destructor that the file is already dealt with.
void VideoWriter::Fail(const std::string& what, int code) {
  Release();
  if (!working_.empty()) ::unlink(working_.c_str());
  working_.clear();
  std::string reason = what;
  if (code < 0)
    reason = what.empty() ? MediaErrorText(code) : what + " (" + MediaErrorText(code) + ")";
  failure_ = "cannot write " + path_ + ": " + reason;
  throw ToolError(failure_);
}

void VideoWriter::Write(const Image& straight, int64_t timestamp) {
  CheckOpen();
  const Image* source = &straight;
  if (!ChoiceFor(format_).alpha) {
    // No alpha in the stream: what is transparent shows the background.
    composed_ = straight;
    const auto& bg = settings_.background;
    for (size_t i = 0; i + 3 < composed_.rgba.size(); i += 4) {
      const unsigned a = composed_.rgba[i + 3];
      for (size_t c = 0; c < 3; ++c) {
        // Adding 127 rounds to the nearest value: colour 200 with alpha 99 over background 0 is
        // (19800 + 127) / 255 = 78, where plain division gives 77.
        composed_.rgba[i + c] =
            uint8_t((composed_.rgba[i + c] * a + bg[c] * (255u - a) + 127u) / 255u);
      }
      composed_.rgba[i + 3] = 255;
    }
    source = &composed_;
  }
  // The encoder may still hold the previous picture's buffer; this gives the frame a fresh one in
  // that case.
  int r = av_frame_make_writable(frame_);
  if (r < 0) Fail("out of memory", r);
  const uint8_t* planes[4] = {source->rgba.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {int(source->width) * 4, 0, 0, 0};
  sws_scale(scaler_, planes, strides, 0, int(source->height), frame_->data, frame_->linesize);
  // Encoders and muxers need rising timestamps, so a repeat is pushed on by one: 5, 5, 6 is
  // written as 5, 6, 7.
  frame_->pts = std::max(timestamp, lastTimestamp_ + 1);
  lastTimestamp_ = frame_->pts;
  Encode(frame_);
}

// A null frame tells the encoder that no more will come, and the loop then collects what it held
// back. Otherwise one frame may yield no packet or several; EAGAIN means it wants more input, EOF
// that it is drained.
void VideoWriter::Encode(AVFrame* frame) {
  int r = avcodec_send_frame(encoder_, frame);
  if (r < 0 && r != AVERROR_EOF) Fail("the encoder failed", r);
  for (;;) {
    r = avcodec_receive_packet(encoder_, packet_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) Fail("the encoder failed", r);
    av_packet_rescale_ts(packet_, encoder_->time_base, videoOut_->time_base);
    packet_->stream_index = videoOut_->index;
    // Takes over the packet's data and leaves packet_ blank for the next round.
    r = av_interleaved_write_frame(muxer_, packet_);
    if (r < 0) Fail("", r);
  }
}

// False means the file has no sound stream and the packet was left as it was. Otherwise the packet
// is rescaled in place and its data handed to the muxer, so the caller must not use its contents
// again.
bool VideoWriter::WriteAudio(AVPacket* packet) {
  CheckOpen();
  if (audioOut_ == nullptr) return false;
  av_packet_rescale_ts(packet, ToAV(audioIn_), audioOut_->time_base);
  packet->stream_index = audioOut_->index;
  // The byte position in the input means nothing in the new file; -1 marks it unknown.
  packet->pos = -1;
  const int r = av_interleaved_write_frame(muxer_, packet);
  if (r < 0) Fail("", r);
  return true;
}

// Sound from before time zero has negative timestamps, which only some containers can store.
bool VideoWriter::keepsAudioBeforeStart() const {
  return audioOut_ != nullptr && muxer_ != nullptr &&
         (muxer_->oformat->flags & AVFMT_TS_NEGATIVE) != 0;
}

// The order matters: held-back packets must precede the trailer, and the file must be closed
// before it is renamed. A second call after success does nothing.
void VideoWriter::Finish() {
  if (finished_) return;
  CheckOpen();
  Encode(nullptr);
  int r = av_write_trailer(muxer_);
  if (r < 0) Fail("", r);
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  r = avio_closep(&muxer_->pb);
  if (r < 0) Fail("", r);
  if (settings_.keepUnderFreeName) path_ = FreeOutputName(path_, OutputKind::kVideo);
  try {
    CommitOutputFile(working_, path_, OutputKind::kVideo);
  } catch (const ToolError& e) {
    // Keeps the destructor from unlinking the working file after a failed commit; failure_ makes
    // later calls report the same error.
    working_.clear();
    Release();
    failure_ = e.what();
    throw;
  }
  finished_ = true;
}

}  // namespace noxrender
