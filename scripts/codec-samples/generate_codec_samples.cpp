// Writes stream-core/receiver/samples/: one flat-colour key frame per
// codec, picture size and bit depth for the decode probe, plus H.264 High
// key frames for the real-time path. Flat pictures keep every frame small.
//
// Build and run from the repository root (see generate.sh next to this file).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec-preparation/av1_configuration.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The libav free functions take the address of a pointer and null it, so each deleter passes its
// own by-value copy. That lets unique_ptr release the object on every exit, including the throws
// from check().
struct FreeContext {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeFrame {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// libav reports errors as negative numbers; zero and positive results pass.
void check(int status, const std::string& what) {
  if (status < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    throw std::runtime_error(what + ": " + text);
  }
}

// Fills the Y, U and V planes with one value each. The frame must already have its format, size
// and buffers set, and the format must have three separate planes, as the two planar 4:2:0 formats
// used here do.
void paintFlat(AVFrame& frame) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  // Samples deeper than 8 bits take two bytes each. The 8-bit value is shifted left by two to keep
  // the same colour at 10 bits: 0x60 (96 of 255) becomes 384 of 1023.
  const bool wide = descriptor->comp[0].depth > 8;
  for (int plane = 0; plane < 3; ++plane) {
    // Chroma planes are halved in 4:2:0, rounding up so an odd size keeps its last column: 854
    // gives 427, and 5 would give 3.
    const int w = plane == 0 ? frame.width : AV_CEIL_RSHIFT(frame.width, descriptor->log2_chroma_w);
    const int h = plane == 0 ? frame.height : AV_CEIL_RSHIFT(frame.height, descriptor->log2_chroma_h);
    const int value = plane == 0 ? 0x60 : plane == 1 ? 0x70 : 0x90;
    for (int y = 0; y < h; ++y) {
      // Rows are linesize bytes apart, which can be more than the picture's width because of
      // alignment padding.
      std::uint8_t* row = frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane];
      for (int x = 0; x < w; ++x) {
        if (wide)
          reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(value << 2);
        else
          row[x] = static_cast<std::uint8_t>(value);
      }
    }
  }
}

// Encodes one flat picture and returns its first packet as a self-contained access unit. A missing
// encoder, a libav error or an encoder that yields no packet throws.
Bytes encodeKeyFrame(const std::string& encoderName, int width, int height, int depth,
                     const std::map<std::string, std::string>& options) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName.c_str());
  if (codec == nullptr) throw std::runtime_error("no encoder " + encoderName);
  std::unique_ptr<AVCodecContext, FreeContext> context(avcodec_alloc_context3(codec));
  context->width = width;
  context->height = height;
  context->pix_fmt = depth == 10 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
  context->time_base = AVRational{1, 30};
  context->framerate = AVRational{30, 1};
  // Every picture is a key frame and none is reordered, so the single frame sent can come out
  // alone.
  context->gop_size = 1;
  context->max_b_frames = 0;
  // These are the encoder's private options; they must be set before avcodec_open2, which reads
  // them.
  for (const auto& [key, value] : options) av_opt_set(context->priv_data, key.c_str(), value.c_str(), 0);
  // The global-header flag is left unset, so the parameter sets travel inside the key frame's
  // packet, not only in extradata. The sample files and the SPS search in encodeRtcHigh() depend
  // on that.
  check(avcodec_open2(context.get(), codec, nullptr), "open " + encoderName);

  std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
  frame->format = context->pix_fmt;
  frame->width = width;
  frame->height = height;
  // Allocates from the format, width and height set just above, so those must come first; 0 lets
  // libav choose the alignment.
  check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
  paintFlat(*frame);
  frame->pts = 0;
  frame->pict_type = AV_PICTURE_TYPE_I;

  std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
  Bytes unit;
  check(avcodec_send_frame(context.get(), frame.get()), "send frame");
  // A null frame starts draining. Encoders that hold pictures back then release them, and the loop
  // below ends with AVERROR_EOF instead of being told to send more input.
  check(avcodec_send_frame(context.get(), nullptr), "flush");
  for (;;) {
    const int status = avcodec_receive_packet(context.get(), packet.get());
    if (status == AVERROR_EOF) break;
    check(status, "receive packet");
    // Only the first packet is kept; later ones are still read so that draining reaches its end.
    if (unit.empty()) unit.assign(packet->data, packet->data + packet->size);
    av_packet_unref(packet.get());
  }
  if (unit.empty()) throw std::runtime_error(encoderName + " gave no packet");
  return unit;
}

// Codec 2 is H.264, 3 is H.265 and any other number is AV1; main() passes 2, 3 and 4.
Bytes encodeSample(int codec, int width, int height, int depth) {
  switch (codec) {
    case 2:
      return encodeKeyFrame("libx264", width, height, depth,
                            {{"preset", "ultrafast"}, {"tune", "zerolatency"}, {"qp", "30"}});
    case 3:
      return encodeKeyFrame("libx265", width, height, depth,
                            {{"preset", "ultrafast"}, {"x265-params", "log-level=error:qp=30"}});
    default:
      // Any failure here leads to libaom, a missing SVT-AV1 encoder as much as a refused size. A
      // failure of libaom itself goes on to main().
      try {
        return encodeKeyFrame("libsvtav1", width, height, depth, {{"preset", "12"}, {"qp", "40"}});
      } catch (const std::exception&) {
        // SVT-AV1 refuses very small pictures.
        return encodeKeyFrame("libaom-av1", width, height, depth,
                              {{"cpu-used", "8"}, {"usage", "realtime"}, {"crf", "40"}});
      }
  }
}

// H.264 High profile (8x8 transform and CABAC), as the real-time encoder emits.
Bytes encodeRtcHigh(int width, int height) {
  Bytes unit = encodeKeyFrame("libx264", width, height, 8,
                              {{"preset", "veryfast"}, {"profile", "high"}, {"tune", "zerolatency"}, {"qp", "30"}});
  // Looks for the first SPS behind a 00 00 01 start code, which also matches the end of the
  // four-byte form. The low five bits of the next byte are the NAL type (0x67 & 0x1F = 7, an SPS),
  // and the byte after it is profile_idc, 100 for High. The bound i + 4 keeps that last read
  // inside the unit.
  for (std::size_t i = 0; i + 4 < unit.size(); ++i) {
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (unit[i + 3] & 0x1F) == 7) {
      if (unit[i + 4] != 100) throw std::runtime_error("x264 did not produce High profile");
      return unit;
    }
  }
  throw std::runtime_error("no SPS in the High key frame");
}

void writeSample(const std::string& folder, const std::string& name, const Bytes& bytes) {
  std::ofstream out(folder + "/" + name + ".bin", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One test covers a failed open too, since writing to a stream that never opened also sets its
  // error state.
  if (!out) throw std::runtime_error("cannot write " + folder + "/" + name + ".bin");
}

}  // namespace

// Returns 2 for wrong usage, 1 for a failure and 0 on success. The samples folder must exist,
// because opening a file does not create it. A failure part way leaves the files already written
// in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: generate_codec_samples <samples folder>\n";
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  const std::pair<int, int> sizes[] = {{16, 16},     {640, 360},   {854, 480},  {1280, 720},
                                       {1920, 1080}, {2560, 1440}, {3840, 2160}};
  const std::string folder = argv[1];
  try {
    std::ofstream manifest(folder + "/manifest.txt", std::ios::trunc);
    manifest << "# table codec width height bit-depth access-unit [configuration]\n"
                "# Each name is a file <name>.bin beside this list and the symbol the program sees.\n";
    for (int codec : {2, 3, 4}) {
      for (const auto& [width, height] : sizes) {
        for (int depth : {8, 10}) {
          const Bytes unit = encodeSample(codec, width, height, depth);
          // The name carries the width but not the height, as in zyl_codec_sample_2_640_8. That is
          // unique only while no two entries in sizes share a width; a second height for one width
          // would overwrite the first file.
          const std::string name = "zyl_codec_sample_" + std::to_string(codec) + "_" + std::to_string(width) + "_" +
                                   std::to_string(depth);
          writeSample(folder, name, unit);
          manifest << "probe " << codec << " " << width << " " << height << " " << depth << " " << name;
          if (codec == 4) {
            // AV1 samples get a second file, the configuration record built from the same access
            // unit, and its name becomes the optional last column of the manifest line.
            writeSample(folder, name + "_configuration", zyl::codec::ZYLSharedAV1Configuration(unit).record());
            manifest << " " << name << "_configuration";
          }
          manifest << "\n";
          std::cerr << name << ": " << unit.size() << " bytes\n";
        }
      }
    }
    for (const auto& [width, height] : sizes) {
      // Leaves out the 16x16 entry, so six sizes get a High key frame.
      if (width < 640) continue;
      const Bytes unit = encodeRtcHigh(width, height);
      const std::string name = "zyl_rtc_high_" + std::to_string(width) + "_" + std::to_string(height);
      writeSample(folder, name, unit);
      // Uses the same columns as the probe lines, with codec 2 and depth 8 fixed because
      // encodeRtcHigh() makes nothing else.
      manifest << "rtc-high 2 " << width << " " << height << " 8 " << name << "\n";
      std::cerr << name << ": " << unit.size() << " bytes\n";
    }
    if (!manifest) throw std::runtime_error("cannot write " + folder + "/manifest.txt");
  } catch (const std::exception& error) {
    std::cerr << "generate_codec_samples: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
