// Writing clips with libavcodec and libavformat: frames encoded in the order given into a
// temporary file beside the target, the input's audio packets copied alongside, and the file
// put in place once its trailer is written.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "imageio/atomic_write.h"
#include "imageio/clip/audio_conversion.h"
#include "imageio/clip/clip_ffmpeg.h"
#include "imageio/clip/clip_io.h"
#include "imageio/clip/clip_module.h"
#include "imageio/codec_registry.h"
#include "imageio/utf8_path.h"

namespace imageio {
namespace {

using clip_detail::ErrorText;
namespace fs = std::filesystem;

using detail::ClipContainer;

// Chooses an encoder and pixel format from a clip's extension and codec name, then encodes images
// and muxes them with the input's other streams. FfmpegEncodingFor only answers whether and how a
// path could be written, from the codec table and FFmpeg's own queries. OpenFfmpegWriter creates a
// FfmpegWriting, whose WriterState goes through Open, then Write for each image, then Finish.
// Write sends one frame, drains the packets that are ready and brings the audio up to the same
// moment, so both advance together in the file. A state destroyed before Finish succeeds removes
// its temporary file.
struct VideoCodec {
  const char* name;     // as --codec takes it
  const char* encoder;  // FFmpeg's encoder
  const char* description;
  bool alpha;
  AVPixelFormat pixels_8;   // for 8-bit frames
  AVPixelFormat pixels_16;  // for 16-bit frames
  // The containers FFmpeg writes it into, by extension, and those of them that keep its alpha
  // (VP9's travels beside the picture, which only Matroska and WebM carry).
  std::vector<std::string> containers;
  std::vector<std::string> alpha_containers;
};

const VideoCodec kCodecs[] = {
    {"prores4444",
     "prores_ks",
     "ProRes 4444",
     true,
     AV_PIX_FMT_YUVA444P10LE,
     AV_PIX_FMT_YUVA444P10LE,
     {".mov", ".mkv"},
     {".mov", ".mkv"}},
    {"prores",
     "prores_ks",
     "ProRes 422 HQ",
     false,
     AV_PIX_FMT_YUV422P10LE,
     AV_PIX_FMT_YUV422P10LE,
     {".mov", ".mkv"},
     {}},
    {"h264",
     "libx264",
     "H.264",
     false,
     AV_PIX_FMT_YUV420P,
     AV_PIX_FMT_YUV420P,
     {".mp4", ".mov", ".mkv"},
     {}},
    {"ffv1",
     "ffv1",
     "FFV1 (lossless)",
     true,
     AV_PIX_FMT_BGRA,
     AV_PIX_FMT_GBRAP16LE,
     {".mkv"},
     {".mkv"}},
    {"png",
     "png",
     "PNG (lossless)",
     true,
     AV_PIX_FMT_RGBA,
     AV_PIX_FMT_RGBA64BE,
     {".mov", ".mp4"},
     {".mov", ".mp4"}},
    {"vp9",
     "libvpx-vp9",
     "VP9",
     true,
     AV_PIX_FMT_YUVA420P,
     AV_PIX_FMT_YUVA420P,
     {".webm", ".mkv", ".mp4"},
     {".webm", ".mkv"}},
};

// The match is exact, so extensions have to be spelt as in the table, in lower case and with the
// dot.
bool Holds(const std::vector<std::string>& extensions, const std::string& extension) {
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// "a, b or c".
std::string OrList(const std::vector<std::string>& items) {
  // Three items give ".mp4, .mov or .mkv" and a single one stands alone. An empty list gives an
  // empty string, which WhyNotCarried relies on to leave out its advice.
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
  return text;
}

// The codecs a container holds, or those that keep alpha there.
std::vector<std::string> CodecsIn(const std::string& extension, bool with_alpha) {
  std::vector<std::string> names;
  // Names come out in table order. For ".mkv" with alpha that is prores4444, ffv1 and vp9; h264
  // and prores have no alpha containers, and png does not go in .mkv.
  for (const VideoCodec& codec : kCodecs) {
    if (Holds(with_alpha ? codec.alpha_containers : codec.containers, extension))
      names.push_back(codec.name);
  }
  return names;
}

const ClipContainer& ContainerOf(const fs::path& path) {
  const ClipContainer* container = detail::ClipContainerOfPath(path);
  // The message leaves out the path, because FfmpegEncodingFor and FfmpegWriting's constructor
  // catch runtime_error and put "cannot write" and the path in front.
  if (!container) throw std::runtime_error("a clip's name ends in " + detail::ClipExtensionList());
  return *container;
}

std::string CodecNames() {
  std::string names;
  for (const VideoCodec& codec : kCodecs)
    names += (names.empty() ? "" : ", ") + std::string(codec.name);
  return names;
}

// The reference points into kCodecs, which lasts as long as the program, so WriterState may keep
// its address.
const VideoCodec& CodecNamed(const std::string& name) {
  for (const VideoCodec& codec : kCodecs) {
    if (name == codec.name) return codec;
  }
  throw std::runtime_error("--codec '" + name + "' is not one of " + CodecNames());
}

// 0-100 onto each encoder's own scale; -1 leaves the defaults chosen here.
void SetQuality(AVCodecContext* encoder, const VideoCodec& codec, int quality) {
  const std::string name = codec.name;
  if (name == "h264") {
    // A lower crf means better quality, so the scale is turned round: quality 100 gives 0, quality
    // 0 gives 51, and 75 gives 51 - 38 = 13, the product being divided in integers.
    const int crf = quality < 0 ? 18 : 51 - quality * 51 / 100;
    av_opt_set_int(encoder->priv_data, "crf", crf, 0);
  } else if (name == "vp9") {
    // The same inversion on libvpx's longer scale: quality 50 gives 63 - 31 = 32.
    const int crf = quality < 0 ? 24 : 63 - quality * 63 / 100;
    av_opt_set_int(encoder->priv_data, "crf", crf, 0);
    // With a bit rate of zero libvpx aims at the crf alone; any other rate would act as a limit
    // beside it.
    encoder->bit_rate = 0;
  } else if (name.rfind("prores", 0) == 0) {
    // Both ProRes rows share the prores_ks encoder, so the profile is what tells 4444 from 422 HQ.
    av_opt_set_int(encoder->priv_data, "profile", name == "prores4444" ? 4 : 3, 0);
    if (quality >= 0) {
      encoder->flags |= AV_CODEC_FLAG_QSCALE;
      // The quantiser runs from 1 at quality 100 to 32 at quality 0; quality 80 gives 1 + 620 /
      // 100 = 7. FFmpeg takes global_quality in lambda units, hence the factor, and heeds it as a
      // fixed scale only with the flag above.
      encoder->global_quality = FF_QP2LAMBDA * (1 + (100 - quality) * 31 / 100);
    }
  } else if (name == "ffv1") {
    // Slice checksums need version 3 of the FFV1 bitstream, so the two settings go together. Being
    // lossless, neither ffv1 nor png uses the quality.
    av_opt_set_int(encoder->priv_data, "slicecrc", 1, 0);
    encoder->level = 3;
  }
}

std::string MediaType(const AVStream& stream) {
  // FFmpeg returns null for a type it has no name for, and a std::string must not be built from
  // null.
  const char* type = av_get_media_type_string(stream.codecpar->codec_type);
  return type ? type : "unknown";
}

// The stream the reader renders: the first video stream that is not a cover picture.
int FirstVideoStream(const AVFormatContext* format) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return int(i);
  }
  // With -1, OpenAudio takes the video to start at time 0 and skips no stream as the rendered one.
  return -1;
}

// Codecs FFmpeg's muxers say they take but refuse when the header is written.
bool RefusedAtHeader(const std::string& extension, AVCodecID codec) {
  if (extension == ".mov") return codec == AV_CODEC_ID_OPUS || codec == AV_CODEC_ID_FLAC;
  if (extension == ".mp4") return codec == AV_CODEC_ID_FLAC;
  return false;
}

// The containers of ours that hold `codec`, "" when none does.
std::string ContainersHolding(AVCodecID codec) {
  std::vector<std::string> holding;
  for (const ClipContainer& container : detail::ClipContainers()) {
    const AVOutputFormat* muxer = av_guess_format(container.muxer, nullptr, nullptr);
    // The query returns 1 for yes, 0 for no and a negative code when the muxer cannot tell, so
    // comparing with 1 counts the last as a refusal.
    if (muxer && avformat_query_codec(muxer, codec, FF_COMPLIANCE_NORMAL) == 1 &&
        !RefusedAtHeader(container.extension, codec))
      holding.push_back(container.extension);
  }
  return OrList(holding);
}

// What audio the container cannot hold is converted to: Opus in WebM, AAC in MP4 and QuickTime.
AVCodecID ConversionFor(const AVStream& stream, const fs::path& target) {
  if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return AV_CODEC_ID_NONE;
  const std::string extension = ContainerOf(target).extension;
  if (extension == ".webm") return AV_CODEC_ID_OPUS;
  if (extension == ".mp4" || extension == ".mov") return AV_CODEC_ID_AAC;
  return AV_CODEC_ID_NONE;
}

// Why a stream of the input is not copied into the clip `target`: none when it is, empty
// when nothing need be said.
std::optional<std::string> WhyNotCarried(const AVStream& stream, const fs::path& target) {
  // The order of the tests matters: video is turned away before the muxer is asked, since a
  // container that could hold a second video stream must still not be given one.
  const AVMediaType type = stream.codecpar->codec_type;
  if (type == AVMEDIA_TYPE_VIDEO)
    return stream.disposition & AV_DISPOSITION_ATTACHED_PIC
               ? "a cover picture, which is not carried"
               : "one video stream is rendered (--video-stream chooses it)";
  if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE)
    return av_dict_get(stream.metadata, "timecode", nullptr, 0)
               ? std::string()  // the timecode track: its timecode is the clip's (ClipTags)
               : "only audio and subtitles are carried";
  const AVCodecID codec = stream.codecpar->codec_id;
  const ClipContainer& container = ContainerOf(target);
  const std::string extension = container.extension;
  const AVOutputFormat* muxer = av_guess_format(container.muxer, nullptr, nullptr);
  // This has to be the same test as in ContainersHolding; otherwise the advice could name the very
  // container that was just refused.
  if (muxer && avformat_query_codec(muxer, codec, FF_COMPLIANCE_NORMAL) == 1 &&
      !RefusedAtHeader(extension, codec))
    return std::nullopt;
  const std::string holding = ContainersHolding(codec);
  return std::string(container.name) + " (" + extension + ") does not hold " +
         avcodec_get_name(codec) +
         (holding.empty() ? std::string() : "; a " + holding + " output carries it");
}

}  // namespace

// Settles the codec and container without creating any file. The container's default codec is used
// when no name is given, and every runtime_error raised inside is rethrown as an ImageWriteError
// that names the path.
ClipEncoding clip_detail::FfmpegEncodingFor(const fs::path& path, const std::string& codec_name) {
  try {
    const ClipContainer& container = ContainerOf(path);
    const VideoCodec& codec = CodecNamed(codec_name.empty() ? container.default_codec : codec_name);
    const AVOutputFormat* muxer = av_guess_format(container.muxer, nullptr, nullptr);
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
    if (!muxer || !encoder)
      throw std::runtime_error(std::string("this build of FFmpeg has no ") + codec.encoder);
    // Both tests are needed: the table says which pairs this program offers, and the muxer says
    // whether this build of FFmpeg accepts them.
    if (!Holds(codec.containers, container.extension) ||
        avformat_query_codec(muxer, encoder->id, FF_COMPLIANCE_NORMAL) != 1) {
      throw std::runtime_error(std::string(container.name) + " (" + container.extension +
                               ") does not hold " + codec.description + ", which goes in " +
                               OrList(codec.containers) + "; give one of those, or --codec " +
                               OrList(CodecsIn(container.extension, false)));
    }
    ClipEncoding encoding;
    encoding.codec = codec.name;
    encoding.description = std::string(codec.description) + " in " + container.name;
    encoding.keeps_alpha = Holds(codec.alpha_containers, container.extension);
    encoding.alpha_codecs = OrList(CodecsIn(container.extension, true));
    // A codec without alpha, such as h264, gets no reason here, since no other container would
    // help it; alpha_codecs then lists what would.
    if (codec.alpha && !encoding.keeps_alpha)
      encoding.alpha_lost_why =
          std::string(codec.description) + " keeps alpha only in " + OrList(codec.alpha_containers);
    return encoding;
  } catch (const std::runtime_error& failure) {
    throw ImageWriteError("cannot write '" + Utf8Of(path) + "': " + failure.what());
  }
}

namespace {

// Owns every FFmpeg object of one clip. Open has to succeed before Write or Finish, because both
// use the encoder and the output context without testing them.
struct WriterState {
  fs::path target;
  fs::path temporary;
  ClipWriteOptions options;
  const VideoCodec* codec = nullptr;
  AVFormatContext* out = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* video = nullptr;
  SwsContext* convert = nullptr;
  // The frame and the two packets are allocated before any constructor body runs; FfmpegWriting's
  // constructor tests them for null before calling Open.
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // Doubles as the timestamp of the next frame, because the encoder's time base is one frame long.
  int64_t written = 0;
  bool header_written = false;
  bool finished = false;
  detail::KeptAttributes kept;  // of the file the clip replaces

  // The input's audio, read alongside.
  AVFormatContext* audio_in = nullptr;
  struct AudioStream {
    int in_index;
    // Null when conversion is set: CopyAudio then hands packets to the converter and never touches
    // this stream.
    AVStream* out;
    int64_t first;  // the input timestamp written as 0
    // Set for audio the container cannot hold as it is, which is converted.
    std::unique_ptr<clip_detail::AudioConversion> conversion;
  };
  std::vector<AudioStream> audio;  // and subtitles, copied the same way
  std::vector<std::string> stream_notes;
  // Between calls of CopyAudio this may hold a packet that was read too early. Null data means
  // that none is waiting.
  AVPacket* audio_packet = av_packet_alloc();
  bool audio_done = false;
  int64_t audio_start_us = 0;  // the input's time of the first frame written, microseconds

  // Runs after success and failure alike. The output file is closed first, as freeing the context
  // does not do it, and only then is an unfinished temporary removed.
  ~WriterState() {
    sws_freeContext(convert);
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_packet_free(&audio_packet);
    avcodec_free_context(&encoder);
    if (out) {
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
    avformat_close_input(&audio_in);
    if (!finished && !temporary.empty()) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
    }
  }

  // Being noreturn, it lets callers go on without a return after a failed test.
  [[noreturn]] void Fail(const std::string& reason) const {
    throw ImageWriteError("cannot write '" + Utf8Of(target) + "': " + reason);
  }

  // libx264 refuses 4:2:0 frames of odd size with a library's generic error.
  void CheckSubsampledSize(AVPixelFormat pixels, int32_t width, int32_t height) const {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixels);
    if (!descriptor || std::string(codec->name) != "h264") return;
    // The descriptor stores the chroma reduction as a power of two. For 4:2:0 both shifts are 1,
    // so across and down are 2, and a 1919x1080 frame fails on its width.
    const int across = 1 << descriptor->log2_chroma_w, down = 1 << descriptor->log2_chroma_h;
    if (width % across == 0 && height % down == 0) return;
    Fail(std::string(codec->description) + " needs an even width and height, and the frames are " +
         std::to_string(width) + "x" + std::to_string(height) +
         "; give --region an even size, or another --codec (prores4444, ffv1, vp9)");
  }

  void OpenEncoder(int32_t width, int32_t height) {
    const AVCodec* found = avcodec_find_encoder_by_name(codec->encoder);
    if (!found) Fail(std::string("this build of FFmpeg has no ") + codec->encoder);
    encoder = avcodec_alloc_context3(found);
    if (!encoder) throw std::bad_alloc();
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = options.sample == SampleType::kU8 ? codec->pixels_8 : codec->pixels_16;
    CheckSubsampledSize(encoder->pix_fmt, width, height);
    // The time base is the inverse of the rate: 30000/1001 frames a second gives ticks of
    // 1001/30000 s, so timestamps simply count frames.
    encoder->time_base = AVRational{options.rate.den, options.rate.num};
    encoder->framerate = AVRational{options.rate.num, options.rate.den};
    encoder->sample_aspect_ratio = AVRational{1, 1};
    encoder->thread_count = clip_detail::CodecThreads(options.threads);
    const bool rgb = clip_detail::IsRgb(encoder->pix_fmt);
    const int matrix = clip_detail::MatrixFor(options.tags.matrix, height);
    // Where the input leaves primaries or transfer unspecified, they follow the matrix: BT.709
    // goes with BT.709, and any other matrix gets the SMPTE 170M pair.
    const bool hd = matrix == AVCOL_SPC_BT709;
    encoder->colorspace = rgb ? AVCOL_SPC_RGB : AVColorSpace(matrix);
    encoder->color_primaries = options.tags.primaries != AVCOL_PRI_UNSPECIFIED
                                   ? AVColorPrimaries(options.tags.primaries)
                                   : (hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M);
    encoder->color_trc = options.tags.transfer != AVCOL_TRC_UNSPECIFIED
                             ? AVColorTransferCharacteristic(options.tags.transfer)
                             : (hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M);
    encoder->color_range = rgb ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // Containers with this flag keep the codec's headers once, in the file header. The encoder has
    // to know before it is opened, as must the quality set next.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    SetQuality(encoder, *codec, options.quality);
    clip_detail::Check(avcodec_open2(encoder, found, nullptr), [&](int error) {
      Fail(std::string("the ") + codec->description + " encoder cannot start: " + ErrorText(error));
    });
    video = avformat_new_stream(out, nullptr);
    if (!video) throw std::bad_alloc();
    // Copied only after the encoder is open, because opening it can fill in the extradata that the
    // container's header needs.
    clip_detail::Check(avcodec_parameters_from_context(video->codecpar, encoder),
                       [&](int error) { Fail(ErrorText(error)); });
    video->time_base = encoder->time_base;
    video->avg_frame_rate = encoder->framerate;
    const std::string timecode = FirstFrameTimecode();
    if (!timecode.empty()) av_dict_set(&video->metadata, "timecode", timecode.c_str(), 0);
  }

  // The input's timecode moved on to the first frame written, so that chunks join into one
  // timeline; kept as it is where FFmpeg cannot read it.
  std::string FirstFrameTimecode() const {
    const std::string& given = options.tags.timecode;
    // A clip that starts at the input's first frame needs no shift.
    if (given.empty() || options.audio_first_frame == 0) return given;
    AVTimecode timecode{};
    if (av_timecode_init_from_string(&timecode, AVRational{options.rate.num, options.rate.den},
                                     given.c_str(), nullptr) < 0 ||
        options.audio_first_frame > INT32_MAX)
      return given;
    char text[AV_TIMECODE_STR_SIZE] = {};
    // The frame number is added to the parsed start: "01:00:00:00" at 25 frames a second with a
    // first frame of 50 becomes "01:00:02:00".
    return av_timecode_make_string(&timecode, text, int(options.audio_first_frame));
  }

  void OpenAudio() {
    if (options.audio_from.empty()) return;
    // An input that cannot be opened or probed ends the set-up here, and the clip is written from
    // its frames alone.
    if (clip_detail::OpenLocalInput(&audio_in, options.audio_from) < 0 ||
        avformat_find_stream_info(audio_in, nullptr) < 0) {
      avformat_close_input(&audio_in);
      return;
    }
    const int video_in =
        options.video_stream >= 0 ? options.video_stream : FirstVideoStream(audio_in);
    int64_t video_start = 0;
    if (video_in >= 0 && audio_in->streams[video_in]->start_time != AV_NOPTS_VALUE) {
      video_start =
          av_rescale_q(audio_in->streams[video_in]->start_time,
                       audio_in->streams[video_in]->time_base, clip_detail::kMicroseconds);
    }
    // The first frame's place in the input's own time: with a video start of 0, frame 100 at 25
    // frames a second lies at 4,000,000 microseconds. A later video start is added, so audio keeps
    // its offset from the picture.
    audio_start_us = video_start + av_rescale_q(options.audio_first_frame,
                                                AVRational{options.rate.den, options.rate.num},
                                                clip_detail::kMicroseconds);
    for (unsigned i = 0; i < audio_in->nb_streams; ++i) {
      const AVStream* in = audio_in->streams[i];
      if (int(i) == video_in) continue;
      const std::string named = "stream " + std::to_string(i) + " (" + MediaType(*in) + " " +
                                avcodec_get_name(in->codecpar->codec_id) + ")";
      // The same moment in this stream's own ticks, since its packets are stamped in them.
      const int64_t first = av_rescale_q(audio_start_us, clip_detail::kMicroseconds, in->time_base);
      // No value means the stream is copied below. A reason leads first to an attempt at
      // conversion, and only then to a note that the stream is left out.
      if (const std::optional<std::string> why = WhyNotCarried(*in, target)) {
        if (const AVCodecID to = ConversionFor(*in, target); to != AV_CODEC_ID_NONE) {
          try {
            auto conversion = std::make_unique<clip_detail::AudioConversion>(*in, out, to);
            stream_notes.push_back(named + " is converted to " + conversion->EncoderName() + ": " +
                                   *why + " as it is");
            audio.push_back({int(i), nullptr, first, std::move(conversion)});
            continue;
          } catch (const std::runtime_error& failure) {
            stream_notes.push_back(named + " is not carried: " + *why +
                                   " (converting it failed: " + failure.what() + ")");
            continue;
          }
        }
        if (!why->empty()) stream_notes.push_back(named + " is not carried: " + *why);
        continue;
      }
      AVStream* copy = avformat_new_stream(out, nullptr);
      if (!copy) throw std::bad_alloc();
      clip_detail::Check(avcodec_parameters_copy(copy->codecpar, in->codecpar),
                         [&](int error) { Fail(ErrorText(error)); });
      // Codec tags belong to a container format, so the input's may be wrong in the output; zero
      // lets the muxer choose its own.
      copy->codecpar->codec_tag = 0;
      copy->time_base = in->time_base;
      av_dict_copy(&copy->metadata, in->metadata, 0);
      audio.push_back({int(i), copy, first, nullptr});
    }
    // Closing sets audio_in to null, which makes every later CopyAudio return at once.
    if (audio.empty()) {
      avformat_close_input(&audio_in);
      return;
    }
    // Stream -1 means the target is in microseconds. The upper limit equals the target, so the
    // seek lands at or before the start, and CopyAudio drops the packets that still lie ahead of
    // it.
    if (options.audio_first_frame > 0)
      avformat_seek_file(audio_in, -1, INT64_MIN, audio_start_us, audio_start_us, 0);
  }

  void Open(const fs::path& path, int32_t width, int32_t height) {
    clip_detail::QuietLibraries();
    target = path;
    const ClipContainer& container = ContainerOf(path);
    // Looked up again from the options, by the same rule as in FfmpegEncodingFor, so an empty name
    // gives the container's default here too.
    codec = &CodecNamed(options.codec.empty() ? container.default_codec : options.codec);
    std::error_code error;
    if (fs::exists(path, error) && !fs::is_regular_file(path, error))
      Fail("it exists and is not a regular file");
    // Taken before anything is written, because Finish gives these attributes to the file that
    // replaces the target.
    kept = detail::CheckTargetWritable(path);
    if (!path.parent_path().empty() && !fs::is_directory(path.parent_path(), error)) {
      fs::create_directories(path.parent_path(), error);
      if (error) {
        Fail("cannot create the folder '" + Utf8Of(path.parent_path()) + "': " + error.message());
      }
    }
    detail::RemoveStaleTemporaries(path);
    // Stored before the file is created, so the destructor knows what to remove if a later step
    // throws.
    temporary = detail::TemporaryPathFor(path);
    detail::CreateTemporary(temporary, kept);
    clip_detail::Check(
        avformat_alloc_output_context2(&out, nullptr, container.muxer, Utf8Of(temporary).c_str()),
        [&](int failure) { Fail(ErrorText(failure)); });
    // The streams have to exist before the header is written. The encoder comes first, which makes
    // the picture the output's first stream.
    OpenEncoder(width, height);
    OpenAudio();
    clip_detail::Check(clip_detail::OpenLocalOutput(out, temporary),
                       [&](int failure) { Fail(ErrorText(failure)); });
    clip_detail::Check(avformat_write_header(out, nullptr),
                       [&](int failure) { Fail(ErrorText(failure)); });
    header_written = true;
  }

  // Audio packets up to `until_us` of the input's time (everything left when negative).
  void CopyAudio(int64_t until_us) {
    while (audio_in && !audio_done) {
      // A packet kept from the last call is handled before another is read; reading over it would
      // lose it.
      if (audio_packet->data == nullptr) {
        if (av_read_frame(audio_in, audio_packet) < 0) {
          audio_done = true;
          return;
        }
      }
      const AVStream* in = audio_in->streams[audio_packet->stream_index];
      const auto copy = std::find_if(audio.begin(), audio.end(), [&](const AudioStream& stream) {
        return stream.in_index == audio_packet->stream_index;
      });
      const int64_t when =
          audio_packet->pts == AV_NOPTS_VALUE ? audio_packet->dts : audio_packet->pts;
      // From the clip's first frame every packet is copied, as `-c:a copy` does: AAC's priming
      // packet lies before it (its skip-samples side data tell the decoder what to drop).
      if (copy == audio.end() || when == AV_NOPTS_VALUE ||
          (options.audio_first_frame > 0 && when < copy->first)) {
        av_packet_unref(audio_packet);
        continue;
      }
      const int64_t when_us = av_rescale_q(when, in->time_base, clip_detail::kMicroseconds);
      // Returns without releasing the packet. At 25 frames a second from time 0, the call after
      // the first frame stops at the first carried packet stamped 40,000 microseconds or later.
      if (until_us >= 0 && when_us >= until_us) return;  // kept for the next call
      if (copy->conversion) {
        copy->conversion->Send(audio_packet, copy->first,
                               [&](AVPacket* converted) { Mux(converted); });
        av_packet_unref(audio_packet);
        continue;
      }
      audio_packet->stream_index = copy->out->index;
      // The shift is done in the input's ticks, before rescaling, because first is counted in
      // them; a packet stamped exactly first comes out as 0.
      if (audio_packet->pts != AV_NOPTS_VALUE) audio_packet->pts -= copy->first;
      if (audio_packet->dts != AV_NOPTS_VALUE) audio_packet->dts -= copy->first;
      av_packet_rescale_ts(audio_packet, in->time_base, copy->out->time_base);
      // The byte position refers to the input file and means nothing in the output, so it is
      // marked unknown.
      audio_packet->pos = -1;
      // The call takes over the packet's reference and leaves it blank, so the loop reads a new
      // one next.
      clip_detail::Check(av_interleaved_write_frame(out, audio_packet),
                         [&](int failure) { Fail(ErrorText(failure)); });
    }
  }

  void Mux(AVPacket* muxed) {
    clip_detail::Check(av_interleaved_write_frame(out, muxed),
                       [&](int failure) { Fail(ErrorText(failure)); });
  }

  int64_t EndOfWrittenUs() const {
    // The end of the last frame written, on the input's clock, so that CopyAudio can compare it
    // with packet times directly.
    return audio_start_us + av_rescale_q(written, AVRational{options.rate.den, options.rate.num},
                                         clip_detail::kMicroseconds);
  }

  void Drain() {
    while (true) {
      const int received = avcodec_receive_packet(encoder, packet);
      // EAGAIN means the encoder wants another frame, EOF that it has been flushed and is empty.
      // One frame may yield no packet or several, hence the loop.
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      clip_detail::Check(received, [&](int failure) { Fail("encoding: " + ErrorText(failure)); });
      // Writing the header may have changed the stream's time base, so the encoder's ticks cannot
      // be passed on as they are.
      av_packet_rescale_ts(packet, encoder->time_base, video->time_base);
      packet->stream_index = video->index;
      clip_detail::Check(av_interleaved_write_frame(out, packet),
                         [&](int failure) { Fail(ErrorText(failure)); });
    }
  }

  void Write(const Image& image) {
    // The encoder and the conversion are both set up for one size and depth and cannot change
    // midway.
    if (image.width != encoder->width || image.height != encoder->height ||
        image.sample() != options.sample)
      Fail("a frame differs in size or depth from the clip's first");
    const AVPixelFormat from =
        image.sample() == SampleType::kU8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64;
    // Every frame has the first one's size and depth (above), so one conversion serves the
    // clip: setting its matrix rebuilds its tables, once.
    if (!convert) {
      convert =
          sws_getCachedContext(nullptr, image.width, image.height, from, image.width, image.height,
                               encoder->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
      if (!convert) Fail("no conversion to the encoder's pixels");
      if (!clip_detail::IsRgb(encoder->pix_fmt))
        clip_detail::SetRgbToYuv(convert, encoder->colorspace,
                                 encoder->color_range == AVCOL_RANGE_JPEG);
    }
    // The encoder may still hold the last frame's buffers, so they are let go and new ones
    // allocated instead of being overwritten.
    av_frame_unref(frame);
    frame->format = encoder->pix_fmt;
    frame->width = image.width;
    frame->height = image.height;
    clip_detail::Check(av_frame_get_buffer(frame, 0),
                       [&](int failure) { Fail(ErrorText(failure)); });
    const uint8_t* planes[4] = {
        std::visit(
            [](const auto& samples) { return reinterpret_cast<const uint8_t*>(samples.data()); },
            image.samples),
        nullptr, nullptr, nullptr};
    // Four samples a pixel of one or two bytes: a 1920-pixel row is 7680 bytes at 8 bits and 15360
    // at 16.
    const int strides[4] = {image.width * 4 * (image.sample() == SampleType::kU8 ? 1 : 2), 0, 0, 0};
    if (sws_scale(convert, planes, strides, 0, image.height, frame->data, frame->linesize) !=
        image.height) {
      Fail("frame " + std::to_string(written) + " of the clip cannot be converted to the " +
           "encoder's pixels");
    }
    frame->pts = written;
    frame->color_range = encoder->color_range;
    frame->colorspace = encoder->colorspace;
    frame->color_primaries = encoder->color_primaries;  // ProRes writes the frame's tags
    frame->color_trc = encoder->color_trc;
    clip_detail::Check(avcodec_send_frame(encoder, frame),
                       [&](int failure) { Fail("encoding: " + ErrorText(failure)); });
    Drain();
    // Counted before the audio is copied, so that EndOfWrittenUs includes the frame just sent.
    ++written;
    CopyAudio(EndOfWrittenUs());
  }

  fs::path Finish(bool complete) {
    // A null frame tells the encoder that no more will come, and Drain then collects the packets
    // it held back. No frame can be sent afterwards.
    clip_detail::Check(avcodec_send_frame(encoder, nullptr),
                       [&](int failure) { Fail("encoding: " + ErrorText(failure)); });
    Drain();
    CopyAudio(EndOfWrittenUs());
    // Converters are flushed after the last audio packet has been sent to them and before the
    // trailer, after which no packet can be muxed.
    for (AudioStream& stream : audio) {
      if (stream.conversion)
        stream.conversion->Finish([&](AVPacket* converted) { Mux(converted); });
    }
    clip_detail::Check(av_write_trailer(out), [&](int failure) { Fail(ErrorText(failure)); });
    clip_detail::Check(avio_closep(&out->pb), [&](int failure) { Fail(ErrorText(failure)); });
    fs::path place = target;
    std::error_code error;
    // An unfinished clip does not replace an existing file: clip.mov is kept and the new one
    // becomes clip-partial.mov. If there is no such file, the unfinished clip takes the target's
    // own name.
    if (!complete && fs::exists(target, error)) {
      place =
          target.parent_path() / (Utf8Of(target.stem()) + "-partial" + Utf8Of(target.extension()));
    } else {
      try {
        detail::GiveAttributes(temporary, kept);
      } catch (const std::system_error& failure) {
        Fail(failure.code().message());
      }
    }
    // The rename comes after the trailer and the close, so the final name never shows a
    // half-written file.
    fs::rename(temporary, place, error);
    if (error) Fail(error.message());
    // Set only once the rename has worked; until then the destructor would still delete the
    // temporary.
    finished = true;
    return place;
  }
};

// The module's writer: the state above behind the ClipWriting calls.
class FfmpegWriting final : public clip_detail::ClipWriting {
 public:
  FfmpegWriting(const fs::path& path, int32_t width, int32_t height,
                const ClipWriteOptions& options) {
    // Open reads the codec, rate and audio source from here, so the options are stored first.
    state_.options = options;
    if (!state_.frame || !state_.packet || !state_.audio_packet) throw std::bad_alloc();
    try {
      state_.Open(path, width, height);
    } catch (const std::runtime_error& failure) {
      // An ImageWriteError already names the path, so it passes unchanged instead of being
      // prefixed twice. As state_ is fully built by then, its destructor still runs and clears up.
      if (dynamic_cast<const ImageWriteError*>(&failure)) throw;
      throw ImageWriteError("cannot write '" + Utf8Of(path) + "': " + failure.what());
    }
  }

  void Write(const Image& frame) override { state_.Write(frame); }
  int64_t frames_written() const override { return state_.written; }
  const std::vector<std::string>& stream_notes() const override { return state_.stream_notes; }
  fs::path Finish(bool complete) override { return state_.Finish(complete); }

 private:
  WriterState state_;
};

}  // namespace

std::unique_ptr<clip_detail::ClipWriting> clip_detail::OpenFfmpegWriter(
    const fs::path& path, int32_t width, int32_t height, const ClipWriteOptions& options) {
  return std::make_unique<FfmpegWriting>(path, width, height, options);
}

}  // namespace imageio
