/*
 * Encodes synthetic pictures and a sine tone with FFmpeg and muxes them into a file described by a
 * MediaFileLayout. The encoders are opened first, because the streams copy their parameters; then
 * the file is opened and the header written, and after that the packets may follow. Pictures and
 * audio blocks are written in time order, the encoders are drained, and the trailer completes the
 * file. A failing step that is checked throws, and the small owner structs then free what was
 * allocated, though a partly written file stays on disk.
 */
#include "stream-core/device-host/tests/support/media_file_writer.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace zyl::core::media_file_test {
namespace {

// FFmpeg reports errors as negative numbers. Zero and positive values pass, as
// avformat_write_header may return a positive value on success.
void check(int status, const char* what) {
  if (status < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

struct Output {
  AVFormatContext* format = nullptr;
  ~Output() {
    // The I/O handle is reached through the format context, so it must be closed before the
    // context is freed.
    if (format != nullptr && format->pb != nullptr) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};
struct Codec {
  // Stays null when the layout leaves this stream out; the writing loop and the final drain test
  // for that.
  AVCodecContext* context = nullptr;
  ~Codec() { avcodec_free_context(&context); }
};
struct Frame {
  AVFrame* frame = av_frame_alloc();
  ~Frame() { av_frame_free(&frame); }
};
struct Packet {
  AVPacket* packet = av_packet_alloc();
  ~Packet() { av_packet_free(&packet); }
};

// Sends `frame` (null: the end) and writes every packet that comes out.
void encodeAndWrite(AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  // The encoder takes its own reference to the picture data if it needs it longer, so the caller
  // may free the frame right after this call.
  check(avcodec_send_frame(codec, frame), "send frame");
  Packet packet;
  for (;;) {
    const int status = avcodec_receive_packet(codec, packet.packet);
    // EAGAIN means the encoder wants more input, EOF that it is drained. Both are normal ends of
    // this loop, so they are sorted out before check would throw.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
    check(status, "receive packet");
    // The muxer may have changed the stream's time base in the header. With a stream base of
    // 1/1000, picture 1 at 30 frames per second goes from 1 to 33.
    av_packet_rescale_ts(packet.packet, codec->time_base, stream->time_base);
    packet.packet->stream_index = stream->index;
    // Takes over the packet's data and leaves the packet blank, which is why one Packet serves the
    // whole loop.
    check(av_interleaved_write_frame(format, packet.packet), "write packet");
  }
}

}  // namespace

// Width and height should be even, since the 4:2:0 pictures carry colour at half size in both
// directions.
void writeMediaFile(const std::filesystem::path& path, const MediaFileLayout& layout) {
  av_log_set_level(AV_LOG_ERROR);
  Output output;
  check(avformat_alloc_output_context2(&output.format, nullptr, layout.container.c_str(), path.c_str()), "muxer");
  Codec video;
  AVStream* videoStream = nullptr;
  if (layout.video) {
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (h264 == nullptr) throw std::runtime_error("no H.264 encoder");
    video.context = avcodec_alloc_context3(h264);
    video.context->width = layout.width;
    video.context->height = layout.height;
    video.context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, the inverse of the rate: 30000/1001 gives a base of 1001/30000, and
    // timestamps are plain picture numbers.
    video.context->time_base = AVRational{layout.rateDenominator, layout.rateNumerator};
    video.context->framerate = AVRational{layout.rateNumerator, layout.rateDenominator};
    video.context->max_b_frames = 0;
    video.context->gop_size = 30;
    // Containers with this flag keep the parameter sets in their header, not in the stream. It
    // must be set before the encoder opens, as opening fills the extradata copied below.
    if (output.format->oformat->flags & AVFMT_GLOBALHEADER) video.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video.context->priv_data, "preset", "ultrafast", 0);
    check(avcodec_open2(video.context, h264, nullptr), "open H.264");
    videoStream = avformat_new_stream(output.format, nullptr);
    check(avcodec_parameters_from_context(videoStream->codecpar, video.context), "video parameters");
    videoStream->time_base = video.context->time_base;
    videoStream->avg_frame_rate = video.context->framerate;
    if (layout.rotationDegrees) {
      auto* matrix = reinterpret_cast<std::int32_t*>(
          av_stream_new_side_data(videoStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
      av_display_rotation_set(matrix, *layout.rotationDegrees);
    }
  }
  Codec audio;
  AVStream* audioStream = nullptr;
  if (layout.audioCodec) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(layout.audioCodec->c_str());
    if (encoder == nullptr) throw std::runtime_error("no encoder " + *layout.audioCodec);
    audio.context = avcodec_alloc_context3(encoder);
    audio.context->sample_rate = 48'000;
    // Takes the first format the encoder lists, so writeAudio has to cope with both planar and
    // interleaved samples.
    audio.context->sample_fmt = encoder->sample_fmts[0];
    av_channel_layout_default(&audio.context->ch_layout, 2);
    audio.context->bit_rate = 96'000;
    audio.context->time_base = AVRational{1, 48'000};
    if (output.format->oformat->flags & AVFMT_GLOBALHEADER) audio.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(audio.context, encoder, nullptr), "open audio encoder");
    audioStream = avformat_new_stream(output.format, nullptr);
    check(avcodec_parameters_from_context(audioStream->codecpar, audio.context), "audio parameters");
    audioStream->time_base = audio.context->time_base;
  }
  check(avio_open(&output.format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
  AVDictionary* options = nullptr;
  // Has to be set before the header. A muxer that does not know the option leaves it in the
  // dictionary, which is no error.
  if (layout.indexFirst) av_dict_set(&options, "movflags", "+faststart", 0);
  const int header = avformat_write_header(output.format, &options);
  // Freed before the status is checked, so a throw does not leak the dictionary.
  av_dict_free(&options);
  check(header, "header");

  const auto writeVideo = [&](int index) {
    Frame picture;
    picture.frame->format = AV_PIX_FMT_YUV420P;
    picture.frame->width = layout.width;
    picture.frame->height = layout.height;
    check(av_frame_get_buffer(picture.frame, 0), "picture");
    // Seeded from the index: pictures differ from one another, yet the same layout gives the same
    // noise on the next run.
    std::uint32_t seed = 0x2545'f491u + static_cast<std::uint32_t>(index);
    for (int y = 0; y < layout.height; ++y) {
      // Rows are stepped by linesize, which may be larger than the width because of alignment
      // padding.
      std::uint8_t* row = picture.frame->data[0] + y * picture.frame->linesize[0];
      if (!layout.noise) {
        std::memset(row, layout.luma, static_cast<std::size_t>(layout.width));
        if (layout.rightLuma) std::memset(row + layout.width / 2, *layout.rightLuma, static_cast<std::size_t>(layout.width / 2));
        continue;
      }
      for (int x = 0; x < layout.width; ++x) {
        seed = seed * 1'664'525u + 1'013'904'223u;
        row[x] = static_cast<std::uint8_t>(seed >> 24);
      }
    }
    // 128 is neutral in both colour planes, so the pictures are pure grey.
    for (int plane = 1; plane < 3; ++plane)
      for (int y = 0; y < layout.height / 2; ++y)
        std::memset(picture.frame->data[plane] + y * picture.frame->linesize[plane], 128, layout.width / 2);
    picture.frame->pts = layout.firstFrame + index;
    encodeAndWrite(output.format, video.context, videoStream, picture.frame);
  };
  std::int64_t audioWritten = 0;
  // A lower bound, as whole blocks are written: 0.2 s is 9600 samples, which takes ten blocks of
  // 1024, or 10240 samples.
  const auto audioTotal = static_cast<std::int64_t>(std::lround(layout.audioSeconds * 48'000));
  const auto audioFirst = static_cast<std::int64_t>(std::lround(layout.audioStartSeconds * 48'000));
  const auto writeAudio = [&] {
    // PCM encoders report a frame size of 0 because they accept blocks of any length; 960 samples
    // are 20 ms.
    const int frameSize = audio.context->frame_size > 0 ? audio.context->frame_size : 960;
    Frame block;
    block.frame->format = audio.context->sample_fmt;
    block.frame->nb_samples = frameSize;
    block.frame->sample_rate = 48'000;
    check(av_channel_layout_copy(&block.frame->ch_layout, &audio.context->ch_layout), "layout");
    check(av_frame_get_buffer(block.frame, 0), "audio block");
    const bool planar = av_sample_fmt_is_planar(audio.context->sample_fmt) != 0;
    for (int sample = 0; sample < frameSize; ++sample) {
      // The phase runs on from audioWritten, so the tone has no jump between blocks.
      const double value = 0.3 * std::sin(2 * M_PI * 440.0 * static_cast<double>(audioWritten + sample) / 48'000.0);
      for (int channel = 0; channel < 2; ++channel) {
        // For sample 5 of the second channel, planar data uses plane 1, slot 5; interleaved data
        // uses plane 0, slot 11.
        const int slot = planar ? sample : sample * 2 + channel;
        std::uint8_t* data = block.frame->extended_data[planar ? channel : 0];
        if (audio.context->sample_fmt == AV_SAMPLE_FMT_S16 || audio.context->sample_fmt == AV_SAMPLE_FMT_S16P)
          reinterpret_cast<std::int16_t*>(data)[slot] = static_cast<std::int16_t>(value * 32'767);
        else
          reinterpret_cast<float*>(data)[slot] = static_cast<float>(value);
      }
    }
    block.frame->pts = audioFirst + audioWritten;
    audioWritten += frameSize;
    encodeAndWrite(output.format, audio.context, audioStream, block.frame);
  };

  // Interleaved by time, as a recorder writes.
  int written = 0;
  const int frames = layout.video ? layout.frames : 0;
  while (written < frames || (audio.context != nullptr && audioWritten < audioTotal)) {
    // A finished stream gets a time beyond any real one, so the other goes on alone. At 30
    // pictures per second with 960-sample blocks from 0, the order is picture 0, audio 0 and 0.02,
    // picture at 0.033, audio 0.04.
    const double videoTime =
        written < frames ? static_cast<double>(layout.firstFrame + written) * layout.rateDenominator / layout.rateNumerator
                         : 1e18;
    const double audioTime = audio.context != nullptr && audioWritten < audioTotal
                                 ? static_cast<double>(audioFirst + audioWritten) / 48'000.0
                                 : 1e18;
    if (videoTime <= audioTime) {
      writeVideo(written++);
    } else {
      writeAudio();
    }
  }
  // A null frame drains what the encoder still holds; this must come before the trailer.
  if (video.context != nullptr) encodeAndWrite(output.format, video.context, videoStream, nullptr);
  if (audio.context != nullptr) encodeAndWrite(output.format, audio.context, audioStream, nullptr);
  check(av_write_trailer(output.format), "trailer");
}

}  // namespace zyl::core::media_file_test
