/*
 * Produces small encoded streams for tests with FFmpeg's encoders. The three codec functions
 * choose an encoder, pixel format and options, and encodeFrames does the work: it opens the
 * encoder, paints a moving gradient into one reused frame, sends it and collects each packet as
 * one unit. Failed FFmpeg calls that go through check become exceptions carrying the library's
 * error text.
 */
#include "test_encoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <memory>
#include <stdexcept>

namespace zyl::codec::test {
namespace {

struct FreeContext {
  // FFmpeg's free functions take the address of a pointer and set it to null; here that is the
  // by-value parameter, not the pointer inside the unique_ptr.
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeFrame {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

void check(int status, const char* what) {
  if (status < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

// A moving gradient, so that frames differ.
void paint(AVFrame& frame, int index) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  const bool wide = descriptor->comp[0].depth > 8;
  for (int plane = 0; plane < 3; ++plane) {
    // Chroma sizes round up, so an odd width keeps its last column: with 4:2:0, 65 luma columns
    // need 33 chroma columns.
    const int w = plane == 0 ? frame.width : AV_CEIL_RSHIFT(frame.width, descriptor->log2_chroma_w);
    const int h = plane == 0 ? frame.height : AV_CEIL_RSHIFT(frame.height, descriptor->log2_chroma_h);
    for (int y = 0; y < h; ++y) {
      // linesize is in bytes and may exceed the visible width, so the row is found through a byte
      // pointer even when samples are 16 bits wide.
      std::uint8_t* row = frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane];
      for (int x = 0; x < w; ++x) {
        // Luma moves by 3 per frame and wraps at 256: x 10, y 20 in frame 2 gives 36. Chroma stays
        // within 128 to 159 and is the same in each frame.
        const int value = plane == 0 ? (x + y + index * 3) & 0xFF : 128 + ((x - y) & 0x1F);
        if (wide)
          reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(value << 2);
        else
          row[x] = static_cast<std::uint8_t>(value);
      }
    }
  }
}

}  // namespace

EncodedStream encodeFrames(const std::string& encoderName, int width, int height, const std::string& pixelFormat,
                           int frames, const std::map<std::string, std::string>& options, bool globalHeader) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName.c_str());
  if (codec == nullptr) throw std::runtime_error("no encoder " + encoderName);
  std::unique_ptr<AVCodecContext, FreeContext> context(avcodec_alloc_context3(codec));
  context->width = width;
  context->height = height;
  context->pix_fmt = av_get_pix_fmt(pixelFormat.c_str());
  context->time_base = AVRational{1, 30};
  context->framerate = AVRational{30, 1};
  // The long interval leaves short streams with a key frame only at the start, and without
  // B-frames the units come out in the order the frames went in.
  context->gop_size = 600;
  context->max_b_frames = 0;
  if (globalHeader) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  for (const auto& [key, value] : options) av_opt_set(context->priv_data, key.c_str(), value.c_str(), 0);
  check(avcodec_open2(context.get(), codec, nullptr), "open encoder");

  EncodedStream stream;
  // With globalHeader the encoder puts its headers here.
  if (context->extradata_size > 0)
    stream.extradata.assign(context->extradata, context->extradata + context->extradata_size);

  std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
  frame->format = context->pix_fmt;
  frame->width = width;
  frame->height = height;
  check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
  std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());

  const auto drain = [&] {
    for (;;) {
      const int status = avcodec_receive_packet(context.get(), packet.get());
      // EAGAIN means the encoder wants another frame first; end of file comes after the flush.
      // Other negative results throw.
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
      check(status, "receive packet");
      // The bytes are copied out before the unref below gives the packet's buffer back.
      stream.units.emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet.get());
    }
  };
  for (int index = 0; index < frames; ++index) {
    // The encoder may still hold a reference to the previous picture's buffer; painting into it
    // unasked could change a frame not yet encoded.
    check(av_frame_make_writable(frame.get()), "writable frame");
    paint(*frame, index);
    frame->pts = index;
    check(avcodec_send_frame(context.get(), frame.get()), "send frame");
    drain();
  }
  // A null frame tells the encoder that no more input follows, so the last drain also gets the
  // packets it had held back.
  check(avcodec_send_frame(context.get(), nullptr), "flush");
  drain();
  return stream;
}

EncodedStream encodeH264(int width, int height, int frames) {
  return encodeFrames("libx264", width, height, "yuv420p", frames, {{"preset", "ultrafast"}, {"tune", "zerolatency"}});
}

EncodedStream encodeHEVC(int width, int height, int frames, bool tenBit) {
  return encodeFrames("libx265", width, height, tenBit ? "yuv420p10le" : "yuv420p", frames,
                      {{"preset", "ultrafast"}, {"tune", "zerolatency"}, {"x265-params", "log-level=error"}});
}

EncodedStream encodeAV1(int width, int height, int frames, bool globalHeader) {
  return encodeFrames("libsvtav1", width, height, "yuv420p", frames, {{"preset", "12"}}, globalHeader);
}

}  // namespace zyl::codec::test

// libx265 keeps a few filter buffers of every encoder it opened; they are
// the encoder library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
