/*
 * Decodes a media file with FFmpeg into pictures at a constant frame rate and sound as 48 kHz
 * stereo floats. nextVideo and nextAudio each pull frames through decodeNext, which feeds its
 * decoder from readPacketFor. Both streams share one demuxer, so a packet read for the other
 * stream is queued there instead of being lost. No lock guards this state, so calls must not
 * overlap. The first failure is kept and stops further reading, while packets already queued are
 * still decoded.
 */
#include "stream-core/device-host/impl/media_file_reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace zyl::core::media_file {
namespace {

constexpr int kAudioRate = 48'000;

}  // namespace

// The library call clears the pointer it is given, which here is only the deleter's own copy.
void FrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void PacketFree::operator()(AVPacket* packet) const { av_packet_free(&packet); }
void CodecFree::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
void FormatClose::operator()(AVFormatContext* context) const { avformat_close_input(&context); }

MediaFileReader::MediaFileReader(const std::filesystem::path& path, int videoStream, std::optional<int> audioStream,
                                 const ZYLVideoTransform& transform, int width, int height, int fps)
    : fps_(fps), fitter_(transform, width, height) {
  AVFormatContext* opened = nullptr;
  if (const int status = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); status < 0)
    throw ZYLMediaFileError::fromStatus(status);
  // Ownership starts only after success, because avformat_open_input frees the context itself when
  // it fails.
  format_.reset(opened);
  if (const int status = avformat_find_stream_info(format_.get(), nullptr); status < 0)
    throw ZYLMediaFileError::fromStatus(status);
  openDecoder(video_, videoStream);
  if (audioStream) {
    try {
      openDecoder(audio_.emplace(), *audioStream);
    } catch (const ZYLMediaFileError&) {
      audio_.reset();  // sound the library cannot decode: the stream goes on silent
    }
  }
}

MediaFileReader::~MediaFileReader() { swr_free(&resampler_); }

void MediaFileReader::openDecoder(Decoder& decoder, int stream) {
  decoder.stream = stream;
  const AVCodecParameters* parameters = format_->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (codec == nullptr) throw ZYLMediaFileError::fromStatus(AVERROR_DECODER_NOT_FOUND);
  decoder.context.reset(avcodec_alloc_context3(codec));
  if (decoder.context == nullptr) throw ZYLMediaFileError::fromStatus(AVERROR(ENOMEM));
  if (const int status = avcodec_parameters_to_context(decoder.context.get(), parameters); status < 0)
    throw ZYLMediaFileError::fromStatus(status);
  // Gives the decoder the unit of the packet timestamps, which avcodec_parameters_to_context does
  // not copy.
  decoder.context->pkt_timebase = format_->streams[stream]->time_base;
  if (const int status = avcodec_open2(decoder.context.get(), codec, nullptr); status < 0)
    throw ZYLMediaFileError::fromStatus(status);
}

void MediaFileReader::fail(int status) {
  // Keeps the first error, as later ones are often just its consequences.
  if (!failure_) failure_ = ZYLMediaFileError::fromStatus(status);
  demuxerEnded_ = true;
}

// Returns an empty pointer once the queue is empty and the demuxer has ended, which decodeNext
// turns into a flush. Packets of streams that neither decoder uses are freed as the loop goes
// round.
PacketPointer MediaFileReader::readPacketFor(Decoder& decoder) {
  if (!decoder.queued.empty()) {
    PacketPointer packet = std::move(decoder.queued.front());
    decoder.queued.pop_front();
    return packet;
  }
  while (!demuxerEnded_) {
    PacketPointer packet(av_packet_alloc());
    if (!packet) {
      fail(AVERROR(ENOMEM));
      break;
    }
    const int status = av_read_frame(format_.get(), packet.get());
    if (status == AVERROR_EOF) {
      demuxerEnded_ = true;
    } else if (status < 0) {
      fail(status);
    } else if (packet->stream_index == decoder.stream) {
      return packet;
    } else if (audio_ && &decoder == &video_ && packet->stream_index == audio_->stream) {
      audio_->queued.push_back(std::move(packet));
    } else if (audio_ && &decoder == &*audio_ && packet->stream_index == video_.stream) {
      video_.queued.push_back(std::move(packet));
    }
  }
  return {};
}

FramePointer MediaFileReader::decodeNext(Decoder& decoder) {
  if (decoder.done) return {};
  FramePointer frame(av_frame_alloc());
  if (!frame) {
    fail(AVERROR(ENOMEM));
    decoder.done = true;
    return {};
  }
  for (;;) {
    const int received = avcodec_receive_frame(decoder.context.get(), frame.get());
    if (received == 0) return frame;
    // EAGAIN means that the decoder wants more input. End of file is a normal finish, and any
    // other code is recorded as the failure.
    if (received != AVERROR(EAGAIN)) {
      if (received != AVERROR_EOF) fail(received);
      decoder.done = true;
      return {};
    }
    // What was read before a failure is still decoded: the decoder is drained.
    PacketPointer packet = readPacketFor(decoder);
    // An empty packet tells the decoder to give out the frames it still holds. Sending it again
    // returns AVERROR_EOF, which is therefore not treated as an error.
    const int sent = avcodec_send_packet(decoder.context.get(), packet.get());
    if (!packet) decoder.flushing = true;
    if (sent < 0 && sent != AVERROR_EOF) {
      fail(sent);
      decoder.done = true;
      return {};
    }
  }
}

bool MediaFileReader::atOrBefore(std::int64_t pts, std::int64_t index) const {
  const AVRational base = format_->streams[video_.stream]->time_base;
  // Compares pts * num / den with index / fps by cross-multiplying, so nothing is rounded. With a
  // 1/90000 time base at 30 fps, pts 3000 is due at index 1 (90000 <= 90000), but 3001 is not
  // (90030). The products can exceed 64 bits.
  return static_cast<__int128>(pts) * base.num * fps_ <= static_cast<__int128>(index) * base.den;
}

std::int64_t MediaFileReader::firstIndexShowing(std::int64_t pts) const {
  const AVRational base = format_->streams[video_.stream]->time_base;
  const __int128 scaled = static_cast<__int128>(pts) * base.num * fps_;
  // Rounds up, as a picture must not appear early: in the same setting pts 3001 gives (90030 +
  // 89999) / 90000 = 2. Negative times start at index 0.
  const __int128 index = scaled <= 0 ? 0 : (scaled + base.den - 1) / base.den;
  return static_cast<std::int64_t>(std::min<__int128>(index, std::numeric_limits<std::int64_t>::max()));
}

bool MediaFileReader::beforeDuration(std::int64_t index) const {
  if (format_->duration <= 0) return true;  // unknown: the pictures decide
  // The container's duration is in microseconds. For 2 seconds at 30 fps, index 59 passes
  // (59000000 < 60000000) and 60 does not, which makes 60 pictures.
  return static_cast<__int128>(index) * AV_TIME_BASE < static_cast<__int128>(format_->duration) * fps_;
}

// Shows at each index the latest picture due by then. A 60 fps source at 30 fps loses every second
// picture, and a 15 fps source shows each one twice. lookahead_ holds the first picture that is
// not yet due.
std::optional<VideoBuffer> MediaFileReader::nextVideo() {
  for (;;) {
    if (!beforeDuration(nextIndex_)) return std::nullopt;
    if (!lookahead_) lookahead_ = decodeNext(video_);
    while (lookahead_) {
      std::int64_t pts = lookahead_->best_effort_timestamp;
      // A picture without a timestamp counts as due at once: it takes the time of the one before
      // it, or the lowest value when it is the first.
      if (pts == AV_NOPTS_VALUE) pts = held_ ? held_->pts : std::numeric_limits<std::int64_t>::min();
      if (!atOrBefore(pts, nextIndex_)) break;
      held_ = Held{pts, fitter_.fit(*lookahead_), false};
      if (!held_->picture) {
        fail(AVERROR(EINVAL));
        return std::nullopt;
      }
      lookahead_ = decodeNext(video_);
    }
    if (!held_) {
      if (!lookahead_) return std::nullopt;
      // Straight to the first frame that shows it: a crafted far timestamp costs no loop.
      nextIndex_ = std::max(nextIndex_ + 1, firstIndexShowing(lookahead_->best_effort_timestamp));
      continue;
    }
    // Once the pictures ran out, the last one lasts to the duration only
    // after a completed read of known length.
    if (!lookahead_ && held_->shown && (failure_ || format_->duration <= 0)) return std::nullopt;
    held_->shown = true;
    return VideoBuffer{held_->picture, nextIndex_++};
  }
}

void MediaFileReader::configureResampler(const AVFrame& frame) {
  swr_free(&resampler_);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout input{};
  // A stream may state only a channel count; the default layout for that count then stands in,
  // since the converter needs to know the speakers.
  if (av_channel_layout_copy(&input, &frame.ch_layout) < 0 || input.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&input, frame.ch_layout.nb_channels);
  const int status = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_FLT, kAudioRate, &input,
                                         static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
  av_channel_layout_uninit(&input);
  resamplerInput_ = std::tuple{frame.format, frame.sample_rate, frame.ch_layout.nb_channels};
  if (status < 0 || swr_init(resampler_) < 0) {
    // A converter the library refuses: the stream goes on silent.
    swr_free(&resampler_);
    resamplerRefused_ = true;
  }
}

std::optional<AudioBuffer> MediaFileReader::convert(const AVFrame* frame) {
  // An upper bound per channel that includes samples the converter still holds; the factor 2 below
  // is for interleaved stereo. A null frame drains the converter.
  const int capacity = swr_get_out_samples(resampler_, frame != nullptr ? frame->nb_samples : 0);
  if (capacity <= 0) return std::nullopt;
  std::vector<float> samples(static_cast<std::size_t>(capacity) * 2);
  auto* out = reinterpret_cast<std::uint8_t*>(samples.data());
  const std::uint8_t** input = frame != nullptr ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr;
  const int produced = swr_convert(resampler_, &out, capacity, input, frame != nullptr ? frame->nb_samples : 0);
  if (produced <= 0) return std::nullopt;
  samples.resize(static_cast<std::size_t>(produced) * 2);
  // Continuous times from the first block on, as the converter's output runs.
  AudioBuffer buffer{std::move(samples), {*audioStart_ + audioFrames_, kAudioRate}};
  // Counts frames, not floats: after a first block of 1024 frames, the next one starts 1024 later.
  audioFrames_ += produced;
  return buffer;
}

std::optional<AudioBuffer> MediaFileReader::nextAudio() {
  if (!audio_ || resamplerRefused_) return std::nullopt;
  while (!audio_->done) {
    FramePointer frame = decodeNext(*audio_);
    if (!frame) break;
    // Only the first frame's timestamp is used; later times follow from the frames produced. At a
    // 1/90000 base, pts 45000 becomes 24000.
    if (!audioStart_) {
      const AVRational base = format_->streams[audio_->stream]->time_base;
      const std::int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp;
      audioStart_ = av_rescale_q_rnd(pts, base, AVRational{1, kAudioRate},
                                     static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }
    if (resampler_ == nullptr ||
        resamplerInput_ != std::tuple{frame->format, frame->sample_rate, frame->ch_layout.nb_channels}) {
      // A new input format: what the old converter held is dropped.
      configureResampler(*frame);
      if (resamplerRefused_) return std::nullopt;
    }
    // The converter may take a frame and give nothing yet, in which case the loop decodes another.
    if (auto buffer = convert(frame.get())) return buffer;
  }
  // The converter's last frames after the decoder ran out.
  if (resampler_ != nullptr) {
    auto rest = convert(nullptr);
    swr_free(&resampler_);
    resamplerRefused_ = true;  // nothing more to give
    return rest;
  }
  return std::nullopt;
}

}  // namespace zyl::core::media_file
