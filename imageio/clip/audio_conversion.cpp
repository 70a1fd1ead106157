/*
 * Turns one audio stream into encoded packets through a chain of decoder, resampler, sample queue
 * and encoder. Send pushes a packet's samples down the chain, and Encode takes them off the queue
 * in frames of the encoder's size. Only the first decoded frame's time is used; later times come
 * from counting samples. Finish empties the stages in the same order and must be the last call,
 * since the decoder and encoder are then at their end.
 */
#include "imageio/clip/audio_conversion.h"

#include <algorithm>
#include <stdexcept>

namespace imageio::clip_detail {
namespace {

[[noreturn]] void Refuse(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + ErrorText(error));
}

int Checked(const std::string& what, int result) {
  if (result < 0) Refuse(what, result);
  return result;
}

// The encoder's rate nearest the input's among those it takes (Opus: 48 kHz).
int RateFor(const AVCodec* encoder, int wanted) {
  if (!encoder->supported_samplerates) return wanted;
  // An exact match wins, then 48000 if the list has it, then the first entry: 44100 with 48000 and
  // 24000 on offer gets 48000. A 0 ends the list.
  int best = encoder->supported_samplerates[0];
  for (const int* rate = encoder->supported_samplerates; *rate; ++rate) {
    if (*rate == wanted) return wanted;
    if (*rate == 48000) best = 48000;
  }
  return best;
}

}  // namespace

AudioConversion::AudioConversion(const AVStream& in, AVFormatContext* out, AVCodecID to)
    : in_time_base_(in.time_base) {
  if (!decoded_ || !encoded_) throw std::bad_alloc();
  const AVCodec* decoding = avcodec_find_decoder(in.codecpar->codec_id);
  const AVCodec* encoding =
      to == AV_CODEC_ID_OPUS ? avcodec_find_encoder_by_name("libopus") : avcodec_find_encoder(to);
  if (!decoding || !encoding) throw std::runtime_error("this build of FFmpeg cannot convert it");
  decoder_ = avcodec_alloc_context3(decoding);
  encoder_ = avcodec_alloc_context3(encoding);
  if (!decoder_ || !encoder_) throw std::bad_alloc();
  Checked("its decoder", avcodec_parameters_to_context(decoder_, in.codecpar));
  // Tells the decoder the unit of the packets' times, which Resample later converts from.
  decoder_->pkt_timebase = in.time_base;
  Checked("its decoder", avcodec_open2(decoder_, decoding, nullptr));
  // Opus takes mono or stereo without a channel mapping; AAC what it is given.
  const int channels = std::max(1, decoder_->ch_layout.nb_channels);
  av_channel_layout_default(&encoder_->ch_layout,
                            to == AV_CODEC_ID_OPUS ? std::min(channels, 2) : std::min(channels, 8));
  encoder_->sample_rate = RateFor(encoding, decoder_->sample_rate);
  encoder_->sample_fmt = encoding->sample_fmts ? encoding->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  // Mono gets 96000 and anything wider 192000, so six channels have the same total as two.
  encoder_->bit_rate = 96000 * std::min(encoder_->ch_layout.nb_channels, 2);
  encoder_->time_base = AVRational{1, encoder_->sample_rate};
  // Containers such as MP4 keep the codec's setup data in their header instead of the packets. The
  // encoder has to know this before it is opened.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Checked("the " + EncoderName() + " encoder", avcodec_open2(encoder_, encoding, nullptr));
  Checked("the resampler",
          swr_alloc_set_opts2(&resample_, &encoder_->ch_layout, encoder_->sample_fmt,
                              encoder_->sample_rate, &decoder_->ch_layout, decoder_->sample_fmt,
                              decoder_->sample_rate, 0, nullptr));
  Checked("the resampler", swr_init(resample_));
  // 4096 is only the starting size; the queue grows when a write needs more room.
  waiting_ = av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 4096);
  stream_ = avformat_new_stream(out, nullptr);
  if (!waiting_ || !stream_) throw std::bad_alloc();
  // Has to follow the opening of the encoder, which fills in the setup data and frame size copied
  // here.
  Checked("the converted stream", avcodec_parameters_from_context(stream_->codecpar, encoder_));
  stream_->time_base = encoder_->time_base;
}

// stream_ is not freed because the output context owns it.
AudioConversion::~AudioConversion() {
  av_audio_fifo_free(waiting_);
  swr_free(&resample_);
  av_packet_free(&encoded_);
  av_frame_free(&decoded_);
  avcodec_free_context(&encoder_);
  avcodec_free_context(&decoder_);
}

std::string AudioConversion::EncoderName() const {
  return encoder_->codec_id == AV_CODEC_ID_OPUS ? "Opus" : "AAC";
}

void AudioConversion::Send(const AVPacket* packet, int64_t offset, const WritePacket& write) {
  offset_ = offset;
  // A packet the decoder refuses loses its samples; the rest of the stream still converts.
  if (avcodec_send_packet(decoder_, packet) < 0) return;
  // Taking frames until none is left makes room in the decoder for the next packet.
  while (avcodec_receive_frame(decoder_, decoded_) == 0) {
    Resample(decoded_);
    av_frame_unref(decoded_);
  }
  // A frame size of 0 means the encoder sets no fixed length, so 1024 is used. A remainder waits
  // for the next call: 2500 queued samples make two frames of 1024 and leave 452.
  const int size = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
  while (av_audio_fifo_size(waiting_) >= size) Encode(size, write);
}

void AudioConversion::Resample(const AVFrame* decoded) {
  // Sets the clock once. With a 1/1000 time base, pts 1500 and offset 1000 at 48000 Hz start it at
  // 24000; a frame earlier than the offset starts at 0.
  if (next_pts_ == AV_NOPTS_VALUE) {
    const int64_t pts = decoded ? decoded->best_effort_timestamp : AV_NOPTS_VALUE;
    next_pts_ =
        pts == AV_NOPTS_VALUE
            ? 0
            : std::max<int64_t>(0, av_rescale_q(pts - offset_, in_time_base_, encoder_->time_base));
  }
  // An upper bound that includes samples the resampler still holds, so the buffer fits whatever
  // the conversion yields.
  const int room = swr_get_out_samples(resample_, decoded ? decoded->nb_samples : 0);
  if (room <= 0) return;
  uint8_t** samples = nullptr;
  Checked("the resampler",
          av_samples_alloc_array_and_samples(&samples, nullptr, encoder_->ch_layout.nb_channels,
                                             room, encoder_->sample_fmt, 0));
  const int made =
      swr_convert(resample_, samples, room,
                  decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
                  decoded ? decoded->nb_samples : 0);
  if (made > 0) av_audio_fifo_write(waiting_, reinterpret_cast<void**>(samples), made);
  // samples[0] is the single block behind all the channels and samples the array of pointers to
  // them. Both are freed before the check below, which may throw.
  av_freep(&samples[0]);
  av_freep(&samples);
  Checked("the resampler", made);
}

void AudioConversion::Encode(int samples, const WritePacket& write) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) throw std::bad_alloc();
  frame->nb_samples = samples;
  frame->format = encoder_->sample_fmt;
  frame->sample_rate = encoder_->sample_rate;
  av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
  int result = av_frame_get_buffer(frame, 0);
  if (result >= 0) {
    av_audio_fifo_read(waiting_, reinterpret_cast<void**>(frame->data), samples);
    frame->pts = next_pts_;
    next_pts_ += samples;
    result = avcodec_send_frame(encoder_, frame);
  }
  // The encoder keeps its own reference to the data, so the frame can go before the check throws.
  av_frame_free(&frame);
  Checked("the " + EncoderName() + " encoder", result);
  Drain(write);
}

void AudioConversion::Drain(const WritePacket& write) {
  while (avcodec_receive_packet(encoder_, encoded_) == 0) {
    // Writing the header may change the stream's time base, so it is read for each packet, not
    // taken to be the encoder's.
    av_packet_rescale_ts(encoded_, encoder_->time_base, stream_->time_base);
    encoded_->stream_index = stream_->index;
    write(encoded_);
    av_packet_unref(encoded_);
  }
}

void AudioConversion::Finish(const WritePacket& write) {
  avcodec_send_packet(decoder_, nullptr);
  while (avcodec_receive_frame(decoder_, decoded_) == 0) {
    Resample(decoded_);
    av_frame_unref(decoded_);
  }
  if (next_pts_ == AV_NOPTS_VALUE) next_pts_ = 0;
  Resample(nullptr);  // what the resampler holds back
  const int size = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
  // Unlike Send, this also encodes the remainder, so only the last frame can be short.
  while (av_audio_fifo_size(waiting_) > 0)
    Encode(std::min(size, av_audio_fifo_size(waiting_)), write);
  // A null frame says no more is coming, which makes the encoder release the packets it held back.
  avcodec_send_frame(encoder_, nullptr);
  Drain(write);
}

}  // namespace imageio::clip_detail
