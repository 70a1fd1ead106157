// Reading clips with libavformat and libavcodec, converted to RGBA by libswscale with the settings
// the ffmpeg command line uses for `-pix_fmt rgba` (bicubic, the stream's matrix and range), so
// each frame equals what `ffmpeg -i CLIP -pix_fmt rgba` (rgba64le for deeper sources) extracts.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "imageio/clip/clip_ffmpeg.h"
#include "imageio/clip/clip_io.h"
#include "imageio/clip/clip_module.h"
#include "imageio/utf8_path.h"

namespace imageio {
namespace {

using clip_detail::Check;
using clip_detail::ReadErrorText;

// A frame this far ahead of the reader is reached by seeking rather than decoding forward.
constexpr int64_t kSeekAhead = 48;

// More frames than this lost at once is a clip that cannot be decoded at all from there.
constexpr int64_t kMostDamagedAtOnce = 1000;

bool Deep(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor && descriptor->comp[0].depth > 8;
}

bool HasAlpha(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

std::string PixelsName(AVPixelFormat format) {
  const char* name = av_get_pix_fmt_name(format);
  return name ? name : "an unknown pixel format";
}

// FFmpeg has no name for a stream of unknown type (a damaged AVI header gives one).
std::string MediaTypeName(AVMediaType type) {
  const char* name = av_get_media_type_string(type);
  return name ? name : "unknown";
}

std::string StreamLine(const AVStream* stream, bool read) {
  const AVCodecParameters* parameters = stream->codecpar;
  std::string line = "stream " + std::to_string(stream->index) + ": " +
                     MediaTypeName(parameters->codec_type) + " " +
                     avcodec_get_name(parameters->codec_id);
  if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
    line += " " + std::to_string(parameters->width) + "x" + std::to_string(parameters->height);
    if (const char* format = av_get_pix_fmt_name(AVPixelFormat(parameters->format)))
      line += " " + std::string(format);
  } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
    line += " " + std::to_string(parameters->sample_rate) + " Hz, " +
            std::to_string(parameters->ch_layout.nb_channels) + " channels";
  }
  if (read) line += " (the frames read)";
  return line;
}

// The field shown first of an interlaced stream; empty for progressive or unknown.
std::string FieldOrderOf(AVFieldOrder order) {
  switch (order) {
    case AV_FIELD_TT:
    case AV_FIELD_BT:
      return "top field first";
    case AV_FIELD_BB:
    case AV_FIELD_TB:
      return "bottom field first";
    default:
      return "";
  }
}

int RotationOf(const AVStream* stream) {
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (!matrix) return 0;
  const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (degrees != degrees) return 0;
  return (int(std::lround(degrees)) % 360 + 360) % 360;
}

// FFmpeg's readers of single images ("png_pipe", "image2"): a still is read by the image readers,
// by its extension, and a clip is a file of moving pictures.
bool IsStillImageDemuxer(const AVInputFormat* demuxer) {
  const std::string name = demuxer->name;
  return name == "image2" || (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

// FFmpeg's own VP8 and VP9 decoders drop the alpha a WebM or Matroska file carries beside the
// picture; libvpx's decode it.
const AVCodec* DecoderFor(const AVStream* video) {
  const AVCodecID id = video->codecpar->codec_id;
  const AVDictionaryEntry* alpha = av_dict_get(video->metadata, "alpha_mode", nullptr, 0);
  if (alpha && std::string(alpha->value) == "1") {
    const char* name = id == AV_CODEC_ID_VP9   ? "libvpx-vp9"
                       : id == AV_CODEC_ID_VP8 ? "libvpx"
                                               : nullptr;
    if (const AVCodec* with_alpha = name ? avcodec_find_decoder_by_name(name) : nullptr)
      return with_alpha;
  }
  return avcodec_find_decoder(id);
}

struct ReaderState {
  std::string name;
  std::filesystem::path path;
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  SwsContext* convert = nullptr;
  // What `convert` was set up for: a frame's pixel format and colour tags.
  struct Conversion {
    AVPixelFormat from = AV_PIX_FMT_NONE;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    bool operator==(const Conversion&) const = default;
  };
  Conversion converting;
  std::vector<uint8_t> converted;  // the last frame converted, in padded rows
  AVPacket* packet = av_packet_alloc();
  AVFrame* held = av_frame_alloc();  // the last frame decoded at or before the one asked for
  AVFrame* next = av_frame_alloc();  // the frame decoded after it, when one is
  int stream = -1;
  AVRational time_base{1, 1};
  int64_t start = 0;
  ClipInfo info;
  bool have_held = false;
  bool have_next = false;
  int64_t held_index = 0;
  int64_t next_index = 0;
  bool packet_pending = false;  // `packet` is read but the decoder has not taken it yet
  bool flushed = false;         // the end of the file was sent to the decoder
  bool at_end = false;          // and every frame came out
  bool from_start = true;       // decoding started at the file's first frame
  bool irregular = false;       // some frame's time was off the rate's grid

  // Damage: a packet the demuxer skipped or the decoder refused, or a frame it concealed. The
  // frames it took away (a gap before the next frame decoded), or that frame itself, are damaged.
  bool keep_damaged = false;     // show a damaged frame's neighbour instead of failing
  bool damage_pending = false;   // damage seen since the last frame decoded
  int64_t refused_in_a_row = 0;  // frames the decoder gave as errors, one after another
  uint64_t errors_seen = 0;      // LibraryErrorCount() when last looked at
  bool have_last = false;        // the index of the frame decoded last is known (-1: none yet)
  int64_t last_index = 0;
  std::set<int64_t> damaged;
  std::vector<int64_t> damaged_shown;  // in the order they were read, once each

  ~ReaderState() {
    sws_freeContext(convert);
    av_frame_free(&next);
    av_frame_free(&held);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }

  [[noreturn]] void Fail(const std::string& reason) const {
    throw ImageReadError("cannot read '" + name + "': " + reason);
  }

  // Why the file cannot be opened, in the words that fit the file most often met that way.
  [[noreturn]] void FailToOpen(int error) const {
    if (error == AVERROR(ENOENT)) Fail("it does not exist");
    const std::string refused = clip_detail::RefusedFormatOf(Utf8Of(path).c_str());
    if (!refused.empty()) {
      Fail("it is " + refused +
           ", which is not read: an input video is read from its own file alone; give the video "
           "file itself");
    }
    // The file protocol alone is let through (see OpenLocalInput).
    if (error == AVERROR(EPERM))
      Fail(
          "it names files through other protocols than local files (a playlist or list of "
          "addresses); spumora-render reads local files only");
    if (error == AVERROR_INVALIDDATA && IsQuickTimeWithoutIndex(path)) {
      Fail(
          "it is an MP4 or QuickTime file without its index (the moov box, which is written "
          "when a recording ends): the file is truncated, or was never finished");
    }
    if (error == AVERROR(EACCES)) Fail(ReadErrorText(error));
    Fail(ReadErrorText(error) +
         " (not a video file FFmpeg can open; an image input ends in .png, .exr, .tif or .tiff)");
  }

  // MP4 and QuickTime files begin with a box of one of these types.
  static bool IsQuickTimeWithoutIndex(const std::filesystem::path& file_path) {
    std::ifstream file(file_path, std::ios::binary);
    char start[8] = {};
    if (!file.read(start, sizeof start)) return false;
    const std::string type(start + 4, 4);
    return type == "ftyp" || type == "mdat" || type == "wide" || type == "free" || type == "skip" ||
           type == "moov";
  }

  // "streams 0 and 2", "stream 0", "it has none".
  std::string VideoStreamNumbers() const {
    std::vector<std::string> numbers;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        numbers.push_back(std::to_string(i));
    }
    if (numbers.empty()) return "it has none";
    std::string text = numbers.size() == 1 ? "stream " : "streams ";
    for (size_t i = 0; i < numbers.size(); ++i)
      text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + numbers[i];
    return text;
  }

  void Open(const std::filesystem::path& file, int threads, int32_t max_size) {
    clip_detail::QuietLibraries();
    path = file;
    Check(clip_detail::OpenLocalInput(&format, path), [&](int error) { FailToOpen(error); });
    if (IsStillImageDemuxer(format->iformat))
      Fail("it is a still image (" + std::string(format->iformat->name) +
           "), not a video file; stills are read as images by their extension, .png, .exr, "
           ".tif or .tiff");
    Check(avformat_find_stream_info(format, nullptr),
          [&](int error) { Fail("its streams cannot be read: " + ReadErrorText(error)); });
    const int chosen = stream;
    if (chosen >= 0 && (unsigned(chosen) >= format->nb_streams ||
                        format->streams[chosen]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO))
      Fail("--video-stream " + std::to_string(chosen) + " is not one of its video streams (" +
           VideoStreamNumbers() + "; --list-streams shows them)");
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVStream* candidate = format->streams[i];
      if (candidate->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++info.audio_streams;
      if (stream < 0 && candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          !(candidate->disposition & AV_DISPOSITION_ATTACHED_PIC))
        stream = int(i);
    }
    if (stream < 0) Fail("it holds no video stream");
    for (unsigned i = 0; i < format->nb_streams; ++i)
      info.streams.push_back(StreamLine(format->streams[i], int(i) == stream));
    AVStream* video = format->streams[stream];
    const AVCodec* codec = DecoderFor(video);
    if (!codec && video->codecpar->codec_id == AV_CODEC_ID_NONE) {
      char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
      av_fourcc_make_string(tag, video->codecpar->codec_tag);
      Fail("its video is in a format FFmpeg does not know (the stream's codec tag is '" +
           std::string(tag) + "')");
    }
    if (!codec)
      Fail("this build of FFmpeg has no decoder for its " +
           std::string(avcodec_get_name(video->codecpar->codec_id)) + " video");
    decoder = avcodec_alloc_context3(codec);
    if (!decoder) throw std::bad_alloc();
    Check(avcodec_parameters_to_context(decoder, video->codecpar),
          [&](int error) { Fail(ReadErrorText(error)); });
    decoder->thread_count = clip_detail::CodecThreads(threads);
    decoder->pkt_timebase = video->time_base;
    Check(avcodec_open2(decoder, codec, nullptr),
          [&](int error) { Fail("its decoder cannot start: " + ReadErrorText(error)); });
    Describe(video, max_size);
    // The decoder may only know its pixels once it has decoded a frame (libvpx's alpha).
    errors_seen = clip_detail::LibraryErrorCount();
    have_last = true;
    last_index = -1;
    DecodeNext();
    if (!have_next) Fail("it holds no video frame that can be decoded");
    // Untold, the start is the first frame's time, which may be below zero.
    if (video->start_time == AV_NOPTS_VALUE) {
      const int64_t first =
          next->best_effort_timestamp != AV_NOPTS_VALUE ? next->best_effort_timestamp : next->pts;
      if (first != AV_NOPTS_VALUE) {
        start = first;
        next_index = last_index = IndexOf(next);
        if (info.frame_count <= 0) info.frame_count = FrameCountOf(video);  // counted from it
      }
    }
    DescribePixels(AVPixelFormat(next->format));
  }

  void DescribePixels(AVPixelFormat pixels) {
    if (pixels == AV_PIX_FMT_NONE) Fail("its pixel format is unknown");
    info.sample = Deep(pixels) ? SampleType::kU16 : SampleType::kU8;
    if (const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(pixels))
      info.bits = descriptor->comp[0].depth;
    info.alpha = HasAlpha(pixels);
    info.pixel_format = av_get_pix_fmt_name(pixels);
  }

  // The frames of the video stream alone: a container's duration covers its longest stream
  // (audio that outlasts the picture) and may count from 0 when the first frame is later. The
  // stream's own count or duration where the file keeps one, else its packets counted.
  int64_t FrameCountOf(const AVStream* video) const {
    // An edit list (a clip cut with -ss and -c copy) shows fewer frames than the file holds; its
    // duration says how many, a frame cut short by more than a quarter not counted.
    if (video->nb_frames > 0 && video->duration > 0)
      return std::min<int64_t>(video->nb_frames, (QuarterFramesIn(video->duration) + 1) / 4);
    if (video->nb_frames > 0) return video->nb_frames;
    if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
      return FramesIn(av_rescale_q(video->duration, time_base, clip_detail::kMicroseconds));
    // Matroska keeps each track's end time, from the file's start, as the tag DURATION.
    if (const AVDictionaryEntry* end = av_dict_get(video->metadata, "DURATION", nullptr, 0)) {
      int64_t end_us = 0;
      if (av_parse_time(&end_us, end->value, 1) == 0 && end_us > 0) {
        const int64_t start_us = av_rescale_q(start, time_base, clip_detail::kMicroseconds);
        if (end_us > start_us) return FramesIn(end_us - start_us);
      }
    }
    return CountedFrames();
  }

  // Quarters of a frame in `duration` of the stream's time base, rounded down.
  int64_t QuarterFramesIn(int64_t duration) const {
    return av_rescale_rnd(duration, int64_t(time_base.num) * info.rate.num * 4,
                          int64_t(time_base.den) * info.rate.den, AV_ROUND_DOWN);
  }

  int64_t FramesIn(int64_t duration_us) const {
    return av_rescale_q_rnd(duration_us, clip_detail::kMicroseconds,
                            av_inv_q(AVRational{info.rate.num, info.rate.den}),
                            AVRounding(AV_ROUND_NEAR_INF));
  }

  // One past the frame number of the video stream's last packet, read through the file without
  // decoding, apart from the reader (a raw stream cannot seek back).
  int64_t CountedFrames() const {
    AVFormatContext* counting = nullptr;
    AVPacket* counted = av_packet_alloc();
    int64_t last = -1;
    if (counted && clip_detail::OpenLocalInput(&counting, path) == 0 &&
        avformat_find_stream_info(counting, nullptr) >= 0 &&
        counting->nb_streams == format->nb_streams) {
      while (av_read_frame(counting, counted) >= 0) {
        if (counted->stream_index == stream) {
          const int64_t pts = counted->pts != AV_NOPTS_VALUE ? counted->pts : counted->dts;
          last = pts == AV_NOPTS_VALUE ? last + 1 : std::max(last, IndexOfTime(pts));
        }
        av_packet_unref(counted);
      }
    }
    av_packet_free(&counted);
    avformat_close_input(&counting);
    return last + 1;
  }

  void Describe(AVStream* video, int32_t max_size) {
    time_base = video->time_base;
    start = video->start_time == AV_NOPTS_VALUE ? 0 : video->start_time;
    info.width = decoder->width;
    info.height = decoder->height;
    if (info.width <= 0 || info.height <= 0) Fail("its video has no size");
    if (info.width > max_size || info.height > max_size) {
      Fail("it is " + std::to_string(info.width) + "x" + std::to_string(info.height) +
           " pixels, larger than --max-size " + std::to_string(max_size));
    }
    info.codec = avcodec_get_name(decoder->codec_id);
    AVRational rate = av_guess_frame_rate(format, video, nullptr);
    if (rate.num <= 0 || rate.den <= 0) rate = {25, 1};
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, 1 << 30);
    info.rate = {rate.num, rate.den};
    const AVRational average = video->avg_frame_rate;
    info.variable_rate = average.num > 0 && average.den > 0 && av_cmp_q(average, rate) != 0;
    info.frame_count = FrameCountOf(video);
    info.rotation = RotationOf(video);
    info.interlaced = FieldOrderOf(video->codecpar->field_order);
    info.tags.primaries = decoder->color_primaries;
    info.tags.transfer = decoder->color_trc;
    info.tags.matrix = decoder->colorspace;
    info.tags.range = decoder->color_range;
    if (const AVDictionaryEntry* timecode = av_dict_get(video->metadata, "timecode", nullptr, 0))
      info.tags.timecode = timecode->value;
    else if (const AVDictionaryEntry* global =
                 av_dict_get(format->metadata, "timecode", nullptr, 0))
      info.tags.timecode = global->value;
  }

  // The frame number of a decoded frame's timestamp at the stream's rate.
  int64_t IndexOf(const AVFrame* frame) const {
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame->pts;
    if (pts == AV_NOPTS_VALUE) return have_held ? held_index + 1 : 0;
    return IndexOfTime(pts);
  }

  int64_t IndexOfTime(int64_t pts) const {
    return av_rescale_q_rnd(pts - start, time_base,
                            av_inv_q(AVRational{info.rate.num, info.rate.den}),
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  }

  // The next frame out of the decoder into `frame`; false at the end of the stream.
  bool Decode(AVFrame* frame) {
    while (!at_end) {
      const int received = avcodec_receive_frame(decoder, frame);
      NoteLibraryErrors();
      if (received == 0) {
        refused_in_a_row = 0;
        return true;
      }
      if (received == AVERROR_EOF) break;
      // A frame the decoder's threads could not decode; so many in a row is a stream that
      // cannot be decoded from here at all.
      if (received == AVERROR_INVALIDDATA && ++refused_in_a_row <= kMostDamagedAtOnce) {
        damage_pending = true;
        continue;
      }
      if (received != AVERROR(EAGAIN))
        Fail("its video cannot be decoded: " + ReadErrorText(received));
      if (flushed) break;
      if (!packet_pending) {
        const int read = av_read_frame(format, packet);
        NoteLibraryErrors();
        if (read == AVERROR_EOF) {
          flushed = true;
          avcodec_send_packet(decoder, nullptr);
          continue;
        }
        if (read < 0) Fail("it cannot be read past here: " + ReadErrorText(read));
        if (packet->stream_index != stream) {
          av_packet_unref(packet);
          continue;
        }
        packet_pending = true;
      }
      // A decoder that will not take the packet yet has frames to give first: the packet waits
      // for the next turn.
      const int sent = avcodec_send_packet(decoder, packet);
      NoteLibraryErrors();
      if (sent == AVERROR(EAGAIN)) continue;
      av_packet_unref(packet);
      packet_pending = false;
      if (sent == AVERROR_INVALIDDATA)
        damage_pending = true;
      else if (sent < 0)
        Fail("its video cannot be decoded: " + ReadErrorText(sent));
    }
    at_end = true;
    return false;
  }

  // Frame `back` frames before `index`, or the start: the decoder then starts at the key frame
  // at or before it.
  void Seek(int64_t index, int64_t back) {
    const int64_t target = std::max<int64_t>(0, index - back);
    const int64_t timestamp =
        start + av_rescale_q(target, av_inv_q(AVRational{info.rate.num, info.rate.den}), time_base);
    const int sought = target == 0
                           ? avformat_seek_file(format, stream, INT64_MIN, start, start, 0)
                           : avformat_seek_file(format, stream, INT64_MIN, timestamp, timestamp, 0);
    if (sought < 0 && target > 0) {
      Seek(index, index);
      return;
    }
    if (sought < 0) {
      Rewind();
      return;
    }
    ForgetFrames();
    from_start = target == 0;
    // From the start a frame lost before the first one decoded leaves a gap from frame 0.
    have_last = from_start;
  }

  void ForgetFrames() {
    avcodec_flush_buffers(decoder);
    av_packet_unref(packet);
    have_held = have_next = flushed = at_end = packet_pending = false;
    damage_pending = have_last = false;
    last_index = -1;
    errors_seen = clip_detail::LibraryErrorCount();
  }

  // Back to the first frame by opening the file again: some demuxers cannot seek to the first
  // frame's time, or land past its key frame (MPEG-TS), and their decoders then give nothing.
  void Rewind() {
    avformat_close_input(&format);
    const unsigned streams_before = unsigned(stream) + 1;
    if (clip_detail::OpenLocalInput(&format, path) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < streams_before)
      Fail("it cannot be read again from its start");
    ForgetFrames();
    from_start = have_last = true;
  }

  void NoteLibraryErrors() {
    const uint64_t errors = clip_detail::LibraryErrorCount();
    if (errors != errors_seen) damage_pending = true;
    errors_seen = errors;
  }

  // The first frame decoded from where the reader stands, into `next`, with the damage seen on
  // the way marked.
  void DecodeNext() {
    if (have_next || !Decode(next)) return;
    next_index = IndexOf(next);
    have_next = true;
    const bool concealed = (next->flags & AV_FRAME_FLAG_CORRUPT) || next->decode_error_flags;
    if (damage_pending && !concealed && have_last && next_index > last_index + 1) {
      const int64_t lost = std::min(next_index, last_index + 1 + kMostDamagedAtOnce);
      for (int64_t index = last_index + 1; index < lost; ++index) damaged.insert(index);
    } else if (damage_pending || concealed) {
      damaged.insert(next_index);
    }
    damage_pending = false;
    have_last = true;
    last_index = next_index;
  }

  // Refuses a damaged frame about to be shown at `index`, unless told to show it.
  void CheckUndamaged(int64_t index) {
    if (!damaged.count(index)) return;
    if (!keep_damaged) {
      Fail("frame " + std::to_string(index) +
           " is damaged: its data cannot be decoded; give --keep-damaged-frames to render it "
           "with the picture decoded before it");
    }
    if (std::find(damaged_shown.begin(), damaged_shown.end(), index) == damaged_shown.end())
      damaged_shown.push_back(index);
  }

  // Decodes forward until the held frame is the one shown at `index`. False when the stream
  // ended before `index`.
  bool AdvanceTo(int64_t index) {
    while (true) {
      DecodeNext();
      if (!have_next) return have_held && held_index == index;
      if (next_index > index) return have_held;
      // A frame that skips a place on the grid, or shares one, is off the stream's rate; a
      // damaged frame's place is not.
      if (have_held && next_index != held_index + 1 && !damaged.count(held_index + 1))
        irregular = true;
      std::swap(held, next);
      held_index = next_index;
      have_held = true;
      have_next = false;
      if (held_index == index) return true;
    }
  }

  void Position(int64_t index) {
    bool seek = true;
    if (have_held) {
      seek = index < held_index || index > held_index + kSeekAhead;
    } else if (have_next) {  // opened, or sought, and one frame decoded
      seek = index > next_index + kSeekAhead || (index < next_index && !from_start);
    }
    if (seek) {
      // Some containers' key-frame index lands after the time asked for: look further back
      // until the first frame decoded is not past `index`.
      for (int64_t back = 0;; back = std::max<int64_t>(8, back * 4)) {
        Seek(index, back);
        DecodeNext();
        if (have_next && next_index <= index) break;
        if (back >= index) {
          // Sought to the start and still past it (or nothing to decode): from the top.
          if (!have_next || next_index > 0) {
            Rewind();
            DecodeNext();
          }
          break;
        }
      }
    }
    if (AdvanceTo(index)) {
      CheckUndamaged(index);
      return;
    }
    if (!have_held && have_next) {  // before the first frame: the first picture shows
      std::swap(held, next);
      held_index = next_index;
      have_held = true;
      have_next = false;
      CheckUndamaged(index);
      return;
    }
    Fail("frame " + std::to_string(index) +
         " is past the end of the clip, which ends after frame " +
         (have_held ? std::to_string(held_index) : std::string("(none)")) +
         (info.frame_count > held_index + 1 ? " (the file may be truncated)" : ""));
  }

  Image Convert(const AVFrame* frame, int64_t index) {
    if (frame->width != info.width || frame->height != info.height) {
      Fail("its frames change size (" + std::to_string(frame->width) + "x" +
           std::to_string(frame->height) + " after " + std::to_string(info.width) + "x" +
           std::to_string(info.height) + ")");
    }
    const AVPixelFormat wanted =
        info.sample == SampleType::kU8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64;
    const AVPixelFormat from = AVPixelFormat(frame->format);
    // Setting the matrix rebuilds the conversion's tables: only for a frame that is not
    // converted as the one before it was.
    const Conversion conversion{from, frame->colorspace, frame->color_range};
    if (!convert || conversion != converting) {
      convert = sws_getCachedContext(convert, frame->width, frame->height, from, frame->width,
                                     frame->height, wanted, SWS_BICUBIC, nullptr, nullptr, nullptr);
      if (!convert) Fail("its pixel format " + PixelsName(from) + " cannot be converted to RGBA");
      if (!clip_detail::IsRgb(from)) clip_detail::SetYuvToRgb(convert, frame, info.height);
      converting = conversion;
    }
    // libswscale writes whole groups of pixels (8-bit YUV to RGBA: 16 at a time, up to 60 bytes
    // past a row's end, which overran the image's last row), so it converts into rows padded to
    // a multiple of 64 pixels with a spare row after them, and the image is copied out.
    const size_t pixel_bytes = info.sample == SampleType::kU8 ? 4 : 8;
    const size_t row_bytes = size_t(info.width) * pixel_bytes;
    const size_t padded_row = (size_t(info.width) + 63) / 64 * 64 * pixel_bytes;
    converted.resize(padded_row * size_t(info.height + 1));
    uint8_t* planes[4] = {converted.data(), nullptr, nullptr, nullptr};
    int strides[4] = {int(padded_row), 0, 0, 0};
    if (sws_scale(convert, frame->data, frame->linesize, 0, frame->height, planes, strides) !=
        info.height) {
      Fail("frame " + std::to_string(index) + " cannot be converted from " + PixelsName(from) +
           " to RGBA");
    }
    Image image = Image::Blank(info.width, info.height, info.sample);
    auto* out = std::visit([](auto& samples) { return reinterpret_cast<uint8_t*>(samples.data()); },
                           image.samples);
    for (size_t y = 0; y < size_t(info.height); ++y)
      std::memcpy(out + y * row_bytes, converted.data() + y * padded_row, row_bytes);
    return image;
  }
};

// The module's reader: the state above behind the ClipReading calls.
class FfmpegReading final : public clip_detail::ClipReading {
 public:
  FfmpegReading(const std::filesystem::path& path, int threads, int32_t max_size, bool keep_damaged,
                int video_stream) {
    state_.name = Utf8Of(path);
    state_.keep_damaged = keep_damaged;
    state_.stream = video_stream;
    if (!state_.packet || !state_.held || !state_.next) throw std::bad_alloc();
    state_.Open(path, threads, max_size);
  }

  const ClipInfo& info() const override { return state_.info; }
  bool irregular_times_seen() const override { return state_.irregular; }
  const std::vector<int64_t>& damaged_frames_shown() const override { return state_.damaged_shown; }
  Image ReadFrame(int64_t index) override {
    state_.Position(index);
    return state_.Convert(state_.held, index);
  }

 private:
  ReaderState state_;
};

}  // namespace

std::unique_ptr<clip_detail::ClipReading> clip_detail::OpenFfmpegReader(
    const std::filesystem::path& path, int threads, int32_t max_size, bool keep_damaged,
    int video_stream) {
  return std::make_unique<FfmpegReading>(path, threads, max_size, keep_damaged, video_stream);
}

}  // namespace imageio
