// An input audio stream re-encoded for a container that cannot hold its codec (Opus for WebM,
// AAC for MP4 and QuickTime): decoded, resampled to the encoder's samples, and encoded in frames
// of the encoder's size, its first sample at the time of its first decoded frame.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "imageio/clip/clip_ffmpeg.h"

namespace imageio::clip_detail {

class AudioConversion {
 public:
  using WritePacket = std::function<void(AVPacket*)>;

  // Adds the converted stream to `out` (before its header is written). Throws std::runtime_error
  // when the decoder or encoder cannot start.
  AudioConversion(const AVStream& in, AVFormatContext* out, AVCodecID to);
  ~AudioConversion();
  AudioConversion(const AudioConversion&) = delete;
  AudioConversion& operator=(const AudioConversion&) = delete;

  const AVStream* stream() const { return stream_; }
  // "Opus", "AAC".
  std::string EncoderName() const;

  // A packet of the input stream; `offset` (in the input's time base) is the time written as 0.
  void Send(const AVPacket* packet, int64_t offset, const WritePacket& write);
  // Flushes the decoder, the resampler and the encoder.
  void Finish(const WritePacket& write);

 private:
  void Resample(const AVFrame* decoded);
  void Encode(int samples, const WritePacket& write);
  void Drain(const WritePacket& write);

  AVRational in_time_base_;
  AVCodecContext* decoder_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  SwrContext* resample_ = nullptr;
  AVAudioFifo* waiting_ = nullptr;
  AVFrame* decoded_ = av_frame_alloc();
  AVPacket* encoded_ = av_packet_alloc();
  AVStream* stream_ = nullptr;
  int64_t offset_ = 0;
  int64_t next_pts_ = AV_NOPTS_VALUE;  // in samples of the encoder's rate
};

}  // namespace imageio::clip_detail
