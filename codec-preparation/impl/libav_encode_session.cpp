// Encode sessions over libavcodec's libx264 and libx265 wrappers, standing in
// for the platform's hardware encoder: one encoder and one worker thread per
// session; in real time libx264 also slices each frame over up to four
// threads of its own, and libx265 runs its rows on a pool as large as the
// cores the process may use. The engine state is shared with the worker, so that a
// session invalidated from its own output can let the worker finish on its
// own.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <libyuv/planar_functions.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "codec-preparation/annexb.hpp"
#include "codec-preparation/impl/libav_pixels.hpp"
#include "codec-preparation/video_encode_session.hpp"

namespace zyl::codec {
namespace {

// Frames waiting for the worker. Capture keeps only a few in flight; the
// bound stops a stalled encoder from collecting pictures without end.
constexpr std::size_t kMaximumQueuedFrames = 16;
constexpr int kMaximumDimension = 16384;
constexpr int kMaximumFrameDelay = 16;
constexpr int kWarmUpFrames = 2;
constexpr std::uint8_t kH264SPS = 7;
constexpr std::uint8_t kH264PPS = 8;
constexpr std::uint8_t kHEVCVPS = 32;
constexpr std::uint8_t kHEVCSPS = 33;
constexpr std::uint8_t kHEVCPPS = 34;

struct FreeCodecContext {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FreeFrame {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct FreePacket {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FreeBufferPool {
  void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;

const char* encoderName(EncodeCodec codec) { return codec == EncodeCodec::hevc ? "libx265" : "libx264"; }

// What the encoder is fed: libx264 takes NV12 as captured; libx265 wants
// planar formats; 4:4:4 goes planar for both.
AVPixelFormat encoderFormat(EncodeCodec codec, AVPixelFormat input, std::string_view profileLevel) {
  if (input == AV_PIX_FMT_NV24 || profileLevel == kProfileH264High444) return AV_PIX_FMT_YUV444P;
  if (codec == EncodeCodec::h264) return AV_PIX_FMT_NV12;
  return input == AV_PIX_FMT_P010LE ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
}

// The cores this process may run on: a worker limited to a few must not
// start an encoder thread for every core of the machine.
int usableCores() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus)
                                                                   : static_cast<int>(std::thread::hardware_concurrency());
  return std::max(usable, 1);
}

// Sliced threads split each frame, so a frame's latency shrinks with them;
// beyond four the slices cost more in quality than they win in time.
constexpr int kMaximumSliceThreads = 4;

int sliceThreads() { return std::min(usableCores(), kMaximumSliceThreads); }


const char* profileName(std::string_view level) {
  if (level == kProfileH264Baseline) return "baseline";
  if (level == kProfileH264Main) return "main";
  if (level == kProfileH264ConstrainedHigh) return "high";
  if (level == kProfileH264High) return "high";
  if (level == kProfileH264High444) return "high444";
  if (level == kProfileHEVCMain) return "main";
  if (level == kProfileHEVCMain10) return "main10";
  return nullptr;
}

// A converted picture's memory comes from a pool, so that steady streams do
// not allocate per frame.
class FramePool {
 public:
  FramePool(AVPixelFormat format, int width, int height) : format_(format), width_(width), height_(height) {
    const int bytes = av_image_get_buffer_size(format, width, height, kAlign);
    if (bytes > 0) pool_.reset(av_buffer_pool_init(static_cast<std::size_t>(bytes), nullptr));
  }

  FramePtr make() const {
    if (!pool_) return nullptr;
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->buf[0] = av_buffer_pool_get(pool_.get());
    if (frame->buf[0] == nullptr) return nullptr;
    if (av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, format_, width_, height_, kAlign) < 0)
      return nullptr;
    frame->format = format_;
    frame->width = width_;
    frame->height = height_;
    return frame;
  }

 private:
  static constexpr int kAlign = 64;
  AVPixelFormat format_;
  int width_;
  int height_;
  std::unique_ptr<AVBufferPool, FreeBufferPool> pool_;
};

// The picture's own planes, lent to the encoder: the frame holds a copy of
// the buffer until libavcodec lets go of it.
FramePtr wrap(const platform::PixelBuffer& picture, AVPixelFormat format) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  auto owner = std::make_unique<platform::PixelBuffer>(picture);
  const auto release = [](void* opaque, std::uint8_t*) {
    const std::unique_ptr<platform::PixelBuffer> dying(static_cast<platform::PixelBuffer*>(opaque));
  };
  const std::size_t bytes = picture.stride(0) * static_cast<std::size_t>(picture.planeHeight(0));
  frame->buf[0] = av_buffer_create(picture.plane(0), bytes, release, owner.get(), AV_BUFFER_FLAG_READONLY);
  if (frame->buf[0] == nullptr) return nullptr;
  owner.release();  // now the buffer's
  libavPlanes(picture, frame->data, frame->linesize);
  frame->format = format;
  frame->width = picture.width();
  frame->height = picture.height();
  return frame;
}

struct Properties {
  bool realTime = false;
  bool allowFrameReordering = true;
  std::string profileLevel;
  std::optional<EncodeColorDescription> color;
  double expectedFrameRate = 0;
  int maxFrameDelay = 0;
  std::optional<double> quality;
  std::optional<bool> prioritizeSpeed;
  int keyFrameInterval = 0;
  std::int64_t bitRate = 0;
  std::int64_t limitBytes = 0;
  double limitSeconds = 0;
};

// libx265 in real time: one frame thread (each further one holds a frame
// back), its row threads on the usable cores, no B-frames, closed GOPs so
// that a key frame asked for is an IDR picture.
std::string x265Parameters(const Properties& properties) {
  return "log-level=error:open-gop=0:bframes=0:frame-threads=1:pools=" + std::to_string(usableCores()) +
         ":rc-lookahead=" + std::to_string(properties.maxFrameDelay);
}

// The rate fields of the context: the data-rate limit as the encoder's rate
// buffer, and, under low-latency rate control, a buffer of one frame at the
// average rate when that is the tighter bound.
// The encoders count rates and buffers in kbit(/s): less than one is one.
constexpr std::int64_t kLeastRateBits = 1000;

void applyRateFields(AVCodecContext& context, const Properties& properties, bool lowLatency, double fps) {
  if (properties.bitRate > 0) context.bit_rate = std::max(properties.bitRate, kLeastRateBits);
  std::int64_t bufferBits = 0;
  std::int64_t maxRate = 0;
  if (properties.limitBytes > 0 && properties.limitSeconds > 0) {
    bufferBits = properties.limitBytes * 8;
    maxRate = static_cast<std::int64_t>(static_cast<double>(bufferBits) / properties.limitSeconds);
  }
  if (lowLatency && properties.bitRate > 0) {
    const auto oneFrame = std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(properties.bitRate) / fps), 1);
    if (bufferBits == 0 || oneFrame < bufferBits) bufferBits = oneFrame;
    if (maxRate == 0 || properties.bitRate < maxRate) maxRate = properties.bitRate;
  }
  if (bufferBits > 0) {
    context.rc_buffer_size = static_cast<int>(std::clamp<std::int64_t>(bufferBits, kLeastRateBits, INT32_MAX));
    context.rc_max_rate = std::max(maxRate, kLeastRateBits);
  }
}

double frameRateOf(const Properties& properties) {
  return properties.expectedFrameRate > 0 ? properties.expectedFrameRate : 30.0;
}

bool sameRates(const Properties& a, const Properties& b) {
  return a.bitRate == b.bitRate && a.limitBytes == b.limitBytes && a.limitSeconds == b.limitSeconds;
}

// x264's and x265's presets stand for the platform's speed and quality
// knobs. libx265 is several times slower than libx264 for the same picture
// (and carries the larger ones), so it runs its fastest preset unless
// quality was asked for.
const char* presetOf(const Properties& properties, EncodeCodec codec) {
  if (codec == EncodeCodec::hevc) return properties.quality.has_value() ? "superfast" : "ultrafast";
  if (properties.prioritizeSpeed.value_or(false)) return "ultrafast";
  if (properties.quality.has_value()) return "veryfast";
  return "superfast";
}

struct Answer {
  VideoEncodeSession::FrameOutput done;
  std::int32_t status = 0;
  std::optional<EncodedSample> sample;
};

class Engine : public std::enable_shared_from_this<Engine> {
 public:
  Engine(const EncodeSessionSettings& settings, const AVCodec* codec, LibavPixels input)
      : settings_(settings),
        codec_(codec),
        input_(input),
        fullRange_(input.format == AV_PIX_FMT_BGRA ? settings.fullRange : input.fullRange),
        packet_(av_packet_alloc()),
        converter_(SWS_BILINEAR) {
    if (!packet_) throw EncodeSessionError(AVERROR(ENOMEM));
  }

  void start() {
    worker_ = std::jthread([self = shared_from_this()](std::stop_token stop) { self->work(stop); });
  }

  // --- properties (any thread) ---
  template <typename Change>
  std::int32_t change(Change&& apply) {
    std::lock_guard lock(queueLock_);
    if (ended_) return kEncodeInvalidSession;
    apply(properties_);
    return 0;
  }

  std::int32_t prepare() {
    const Properties snapshot = properties();
    std::vector<Answer> answers;
    std::int32_t status;
    {
      std::lock_guard lock(encoderLock_);
      const bool fresh = !context_;
      status = ensureOpen(snapshot);
      if (status == 0 && fresh) warmUp();
    }
    deliver(answers);
    return status;
  }

  std::int32_t submit(platform::PixelBuffer picture, platform::MediaTime presentation, bool forceKeyFrame,
                      VideoEncodeSession::FrameOutput done) {
    if (!picture || picture.width() != settings_.width || picture.height() != settings_.height ||
        !libavPixels(picture.format()))
      return kEncodeParameterError;
    std::lock_guard lock(queueLock_);
    if (ended_) return kEncodeInvalidSession;
    if (queue_.size() >= kMaximumQueuedFrames) return kEncodeQueueFull;
    queue_.push_back(Job{std::move(picture), presentation, forceKeyFrame, std::move(done)});
    wake_.notify_all();
    return 0;
  }

  void completeFrames() {
    std::unique_lock lock(queueLock_);
    if (ended_) return;
    flushRequested_ = true;
    wake_.notify_all();
    if (std::this_thread::get_id() == worker_.get_id()) return;  // the worker flushes after this answer
    idle_.wait(lock, [this] { return ended_ || (queue_.empty() && !busy_ && !flushRequested_); });
  }

  void invalidate() {
    std::deque<Job> left;
    {
      std::lock_guard lock(queueLock_);
      if (ended_) return;
      ended_ = true;
      left.swap(queue_);
      idle_.notify_all();
    }
    worker_.request_stop();
    if (std::this_thread::get_id() == worker_.get_id())
      worker_.detach();  // it holds this engine and ends after the current answer
    else if (worker_.joinable())
      worker_.join();
    std::vector<Answer> answers;
    for (Job& job : left) answers.push_back({std::move(job.done), kEncodeInvalidSession, std::nullopt});
    {
      std::lock_guard lock(encoderLock_);
      for (Pending& pending : pending_) answers.push_back({std::move(pending.done), kEncodeInvalidSession, std::nullopt});
      pending_.clear();
      context_.reset();
    }
    deliver(answers);
  }

 private:
  struct Job {
    platform::PixelBuffer picture;
    platform::MediaTime presentation;
    bool forceKeyFrame = false;
    VideoEncodeSession::FrameOutput done;
  };
  struct Pending {
    std::int64_t pts = 0;
    platform::MediaTime presentation;
    VideoEncodeSession::FrameOutput done;
  };

  Properties properties() {
    std::lock_guard lock(queueLock_);
    return properties_;
  }

  static void deliver(std::vector<Answer>& answers) {
    for (Answer& answer : answers)
      if (answer.done) answer.done(answer.status, answer.sample ? &*answer.sample : nullptr);
    answers.clear();
  }

  void work(std::stop_token stop) {
    std::vector<Answer> answers;
    for (;;) {
      std::optional<Job> job;
      bool flush = false;
      Properties snapshot;
      {
        std::unique_lock lock(queueLock_);
        busy_ = false;
        idle_.notify_all();
        wake_.wait(lock, stop, [this] { return !queue_.empty() || flushRequested_; });
        if (stop.stop_requested() || ended_) return;
        if (!queue_.empty()) {
          job.emplace(std::move(queue_.front()));
          queue_.pop_front();
        } else {
          flush = true;
          flushRequested_ = false;
        }
        busy_ = true;
        snapshot = properties_;
      }
      {
        std::lock_guard lock(encoderLock_);
        if (job)
          encode(*job, snapshot, answers);
        else if (flush)
          drain(answers);
      }
      deliver(answers);
    }
  }

  // --- encoder (worker, or prepare, under encoderLock_) ---

  std::int32_t ensureOpen(const Properties& properties) {
    if (context_) return 0;
    std::unique_ptr<AVCodecContext, FreeCodecContext> context(avcodec_alloc_context3(codec_));
    if (!context) return AVERROR(ENOMEM);
    const double fps = frameRateOf(properties);
    context->width = settings_.width;
    context->height = settings_.height;
    const AVPixelFormat format = encoderFormat(settings_.codec, input_.format, properties.profileLevel);
    context->pix_fmt = format;
    context->time_base = AVRational{1, 1'000'000};
    context->framerate = AVRational{static_cast<int>(std::lround(fps * 1000)), 1000};
    if (properties.keyFrameInterval > 0) context->gop_size = properties.keyFrameInterval;
    const bool constrainedHigh = properties.profileLevel == kProfileH264ConstrainedHigh;
    if (!properties.allowFrameReordering || constrainedHigh) context->max_b_frames = 0;
    applyRateFields(*context, properties, settings_.lowLatencyRateControl, fps);
    context->color_range = fullRange_ ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    const EncodeColorDescription color = properties.color.value_or(
        EncodeColorDescription{AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709});
    context->color_primaries = static_cast<AVColorPrimaries>(color.primaries);
    context->color_trc = static_cast<AVColorTransferCharacteristic>(color.transfer);
    context->colorspace = static_cast<AVColorSpace>(color.matrix);
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (properties.realTime && settings_.codec == EncodeCodec::h264) {
      context->thread_count = sliceThreads();
      context->thread_type = FF_THREAD_SLICE;
    }

    void* options = context->priv_data;
    av_opt_set(options, "preset", presetOf(properties, settings_.codec), 0);
    if (properties.realTime || settings_.lowLatencyRateControl) av_opt_set(options, "tune", "zerolatency", 0);
    if (const char* profile = profileName(properties.profileLevel)) av_opt_set(options, "profile", profile, 0);
    av_opt_set_int(options, "forced-idr", 1, 0);
    // The frame delay is the encoder's lookahead: frames it may hold back.
    const std::string lookahead = "rc-lookahead=" + std::to_string(properties.maxFrameDelay);
    if (settings_.codec == EncodeCodec::hevc) {
      av_opt_set(options, "x265-params", x265Parameters(properties).c_str(), 0);
    } else {
      // x264 writes the lowest profile its tools need, and the fast presets
      // use none of High's: the 8x8 transform makes a High stream say High.
      std::string params = lookahead;
      if (properties.profileLevel == kProfileH264High || constrainedHigh) params += ":8x8dct=1";
      if (constrainedHigh) params += ":bframes=0";
      av_opt_set(options, "x264-params", params.c_str(), 0);
    }

    const int status = avcodec_open2(context.get(), codec_, nullptr);
    if (status < 0) return status;
    auto description = std::make_shared<EncodedFormatDescription>();
    description->codec = settings_.codec;
    description->width = settings_.width;
    description->height = settings_.height;
    description->parameterSets = parameterSets(context->extradata, context->extradata_size);
    if (format != encoderFormat_) pool_.reset();
    encoderFormat_ = format;
    context_ = std::move(context);
    format_ = std::move(description);
    applied_ = properties;
    return 0;
  }

  std::vector<std::vector<std::uint8_t>> parameterSets(const std::uint8_t* extradata, int size) const {
    const auto rank = [this](std::uint8_t header) -> int {
      if (settings_.codec == EncodeCodec::hevc) {
        const int type = (header >> 1) & 0x3F;
        return type == kHEVCVPS ? 0 : type == kHEVCSPS ? 1 : type == kHEVCPPS ? 2 : -1;
      }
      const int type = header & 0x1F;
      return type == kH264SPS ? 0 : type == kH264PPS ? 1 : -1;
    };
    std::vector<std::pair<int, std::vector<std::uint8_t>>> ranked;
    if (extradata != nullptr && size > 0) {
      const std::span<const std::uint8_t> bytes(extradata, static_cast<std::size_t>(size));
      for (const NalRange& unit : nalUnits(bytes)) {
        if (unit.length == 0) continue;
        const int order = rank(bytes[unit.offset]);
        if (order < 0) continue;
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(unit.offset);
        ranked.emplace_back(order, std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(unit.length)));
      }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<std::uint8_t>> sets;
    for (auto& [order, set] : ranked) sets.push_back(std::move(set));
    return sets;
  }

  // The encoders spend their first frames setting up threads and tables
  // (tens of milliseconds each); preparing pays that before the stream
  // starts. The warm-up pictures are discarded, so the first real frame
  // must be a key frame.
  void warmUp() {
    if (!pool_) pool_.emplace(encoderFormat_, settings_.width, settings_.height);
    for (int index = 0; index < kWarmUpFrames; ++index) {
      FramePtr frame = pool_->make();
      if (!frame) return;
      // Zero is a valid sample in every format the encoders take.
      std::memset(frame->buf[0]->data, 0, frame->buf[0]->size);
      lastPts_ = lastPts_ == AV_NOPTS_VALUE ? 0 : lastPts_ + 1;
      frame->pts = lastPts_;
      frame->pict_type = AV_PICTURE_TYPE_I;
      if (avcodec_send_frame(context_.get(), frame.get()) < 0) return;
      while (avcodec_receive_packet(context_.get(), packet_.get()) == 0) av_packet_unref(packet_.get());
    }
    keyFrameDue_ = true;
  }

  // A live rate change: libx264 reconfigures itself when libavcodec sees new
  // rate fields before a frame; libx265 does not, so its encoder is drained
  // and opened again with the new rates, which makes the next frame a key
  // frame.
  void applyRates(const Properties& properties, std::vector<Answer>& answers) {
    if (!context_ || sameRates(properties, applied_)) return;
    if (settings_.codec == EncodeCodec::hevc) {
      drain(answers);
      return;
    }
    applyRateFields(*context_, properties, settings_.lowLatencyRateControl, frameRateOf(properties));
    applied_.bitRate = properties.bitRate;
    applied_.limitBytes = properties.limitBytes;
    applied_.limitSeconds = properties.limitSeconds;
  }

  FramePtr frameOf(const platform::PixelBuffer& picture) {
    const std::optional<LibavPixels> pixels = libavPixels(picture.format());
    if (!pixels) return nullptr;
    if (pixels->format == encoderFormat_) return wrap(picture, encoderFormat_);
    if (pixels->format == AV_PIX_FMT_NV12 && encoderFormat_ == AV_PIX_FMT_YUV420P && pixels->fullRange == fullRange_)
      return splitChroma(picture);
    if (!pool_) pool_.emplace(encoderFormat_, settings_.width, settings_.height);
    FramePtr frame = pool_->make();
    if (!frame) return nullptr;
    std::uint8_t* data[4];
    int linesize[4];
    libavPlanes(picture, data, linesize);
    const PictureGeometry from{*pixels, picture.width(), picture.height()};
    const PictureGeometry to{{encoderFormat_, fullRange_}, settings_.width, settings_.height};
    const bool bt2020 = context_ && context_->colorspace == AVCOL_SPC_BT2020_NCL;
    if (!converter_.convert(from, data, linesize, to, frame->data, frame->linesize, bt2020)) return nullptr;
    return frame;
  }

  // libx265 takes planar chroma: the capture's luma is lent as it is and
  // only the interleaved chroma is split, into pooled planes.
  FramePtr splitChroma(const platform::PixelBuffer& picture) {
    const int chromaWidth = (settings_.width + 1) / 2;
    const int chromaHeight = (settings_.height + 1) / 2;
    const int stride = (chromaWidth + kChromaAlign - 1) / kChromaAlign * kChromaAlign;
    if (!chromaPool_)
      chromaPool_.reset(av_buffer_pool_init(static_cast<std::size_t>(stride) * chromaHeight * 2, nullptr));
    if (!chromaPool_) return nullptr;
    FramePtr frame = wrap(picture, AV_PIX_FMT_YUV420P);
    if (!frame) return nullptr;
    frame->buf[1] = av_buffer_pool_get(chromaPool_.get());
    if (frame->buf[1] == nullptr) return nullptr;
    frame->data[1] = frame->buf[1]->data;
    frame->data[2] = frame->buf[1]->data + static_cast<std::size_t>(stride) * chromaHeight;
    frame->linesize[1] = frame->linesize[2] = stride;
    frame->data[3] = nullptr;
    frame->linesize[3] = 0;
    libyuv::SplitUVPlane(picture.plane(1), static_cast<int>(picture.stride(1)), frame->data[1], stride, frame->data[2],
                         stride, chromaWidth, chromaHeight);
    return frame;
  }

  void encode(Job& job, const Properties& properties, std::vector<Answer>& answers) {
    applyRates(properties, answers);
    const std::int32_t opened = ensureOpen(properties);
    if (opened != 0) {
      answers.push_back({std::move(job.done), opened, std::nullopt});
      return;
    }
    FramePtr frame = frameOf(job.picture);
    if (!frame) {
      answers.push_back({std::move(job.done), kEncodeParameterError, std::nullopt});
      return;
    }
    // Timestamps must rise strictly for the encoders' rate control.
    std::int64_t pts = job.presentation.isValid() ? job.presentation.roundedMicroseconds() : lastPts_ + 1;
    if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) pts = lastPts_ + 1;
    lastPts_ = pts;
    frame->pts = pts;
    frame->pict_type = job.forceKeyFrame || keyFrameDue_ ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    keyFrameDue_ = false;
    frame->color_range = context_->color_range;
    const int sent = avcodec_send_frame(context_.get(), frame.get());
    if (sent < 0) {
      answers.push_back({std::move(job.done), sent, std::nullopt});
      return;
    }
    pending_.push_back({pts, job.presentation, std::move(job.done)});
    receive(answers);
  }

  void receive(std::vector<Answer>& answers) {
    for (;;) {
      const int status = avcodec_receive_packet(context_.get(), packet_.get());
      if (status < 0) return;  // EAGAIN: wants more frames; EOF: drained
      answerPacket(*packet_, answers);
      av_packet_unref(packet_.get());
    }
  }

  void answerPacket(const AVPacket& packet, std::vector<Answer>& answers) {
    // No reordering: a picture answers its own frame; frames before it that
    // never came out were dropped by the encoder.
    while (!pending_.empty() && pending_.front().pts < packet.pts) {
      answers.push_back({std::move(pending_.front().done), kEncodeFrameDropped, std::nullopt});
      pending_.pop_front();
    }
    if (pending_.empty() || pending_.front().pts != packet.pts) return;
    Pending frame = std::move(pending_.front());
    pending_.pop_front();

    EncodedSample sample;
    sample.format = format_;
    sample.presentationTime = frame.presentation;
    sample.notSync = (packet.flags & AV_PKT_FLAG_KEY) == 0;
    const std::span<const std::uint8_t> bytes(packet.data, static_cast<std::size_t>(packet.size));
    nalUnits(bytes, units_);
    std::size_t total = 0;
    for (const NalRange& unit : units_) total += 4 + unit.length;
    sample.data.reserve(total);
    for (const NalRange& unit : units_) {
      const auto length = static_cast<std::uint32_t>(unit.length);
      const std::uint8_t prefix[4] = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                      static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
      sample.data.insert(sample.data.end(), prefix, prefix + 4);
      const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(unit.offset);
      sample.data.insert(sample.data.end(), begin, begin + static_cast<std::ptrdiff_t>(unit.length));
    }
    answers.push_back({std::move(frame.done), 0, std::move(sample)});
  }

  // Returns every frame the encoder holds and closes it; the next frame
  // opens a new encoder and starts with a key frame.
  void drain(std::vector<Answer>& answers) {
    if (!context_) return;
    if (avcodec_send_frame(context_.get(), nullptr) >= 0) receive(answers);
    for (Pending& pending : pending_) answers.push_back({std::move(pending.done), kEncodeFrameDropped, std::nullopt});
    pending_.clear();
    context_.reset();
  }

  const EncodeSessionSettings settings_;
  const AVCodec* const codec_;
  const LibavPixels input_;
  const bool fullRange_;  // of the encoded stream

  std::mutex queueLock_;
  std::condition_variable_any wake_;
  std::condition_variable_any idle_;
  Properties properties_;
  std::deque<Job> queue_;
  bool busy_ = false;
  bool flushRequested_ = false;
  bool ended_ = false;

  std::mutex encoderLock_;
  std::unique_ptr<AVCodecContext, FreeCodecContext> context_;
  std::shared_ptr<const EncodedFormatDescription> format_;
  Properties applied_;
  std::deque<Pending> pending_;
  std::int64_t lastPts_ = AV_NOPTS_VALUE;
  bool keyFrameDue_ = false;
  std::unique_ptr<AVPacket, FreePacket> packet_;
  AVPixelFormat encoderFormat_ = AV_PIX_FMT_NONE;
  std::optional<FramePool> pool_;
  static constexpr int kChromaAlign = 64;
  std::unique_ptr<AVBufferPool, FreeBufferPool> chromaPool_;
  SwsConverter converter_;
  std::vector<NalRange> units_;

  std::jthread worker_;
};

class LibavEncodeSession final : public VideoEncodeSession {
 public:
  explicit LibavEncodeSession(const EncodeSessionSettings& settings) : settings_(settings) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName(settings.codec));
    if (codec == nullptr) throw EncodeSessionError(kEncodeNoEncoder);
    if (settings.width <= 0 || settings.height <= 0 || settings.width > kMaximumDimension ||
        settings.height > kMaximumDimension)
      throw EncodeSessionError(kEncodeParameterError);
    const std::optional<LibavPixels> input = libavPixels(settings.pixelFormat.value_or(platform::kPixelFormat420v));
    if (!input) throw EncodeSessionError(kEncodeParameterError);
    engine_ = std::make_shared<Engine>(settings, codec, *input);
    engine_->start();
  }

  ~LibavEncodeSession() override { engine_->invalidate(); }

  std::set<std::string, std::less<>> supportedPropertyKeys() const override {
    return {std::string(kPropertyRealTime),        std::string(kPropertyAllowFrameReordering),
            std::string(kPropertyMaxFrameDelayCount), std::string(kPropertyDataRateLimits),
            std::string(kPropertyQuality),         std::string(kPropertyPrioritizeEncodingSpeedOverQuality)};
  }

  std::vector<std::string> supportedProfileLevels() const override {
    if (settings_.codec == EncodeCodec::hevc) return {std::string(kProfileHEVCMain), std::string(kProfileHEVCMain10)};
    return {std::string(kProfileH264Baseline), std::string(kProfileH264Main), std::string(kProfileH264ConstrainedHigh),
            std::string(kProfileH264High), std::string(kProfileH264High444)};
  }

  std::int32_t setRealTime(bool realTime) override {
    return engine_->change([&](Properties& p) { p.realTime = realTime; });
  }
  std::int32_t setAllowFrameReordering(bool allow) override {
    return engine_->change([&](Properties& p) { p.allowFrameReordering = allow; });
  }
  std::int32_t setProfileLevel(std::string_view level) override {
    const auto offered = supportedProfileLevels();
    if (std::find(offered.begin(), offered.end(), level) == offered.end()) return kEncodeParameterError;
    return engine_->change([&](Properties& p) { p.profileLevel = std::string(level); });
  }
  std::int32_t setColorDescription(EncodeColorDescription color) override {
    return engine_->change([&](Properties& p) { p.color = color; });
  }
  std::int32_t setExpectedFrameRate(double fps) override {
    if (!std::isfinite(fps) || fps <= 0 || fps > 1000) return kEncodeParameterError;
    return engine_->change([&](Properties& p) { p.expectedFrameRate = fps; });
  }
  std::int32_t setMaxFrameDelayCount(int frames) override {
    if (frames < 0 || frames > kMaximumFrameDelay) return kEncodeParameterError;
    return engine_->change([&](Properties& p) { p.maxFrameDelay = frames; });
  }
  std::int32_t setQuality(double quality) override {
    if (!(quality >= 0 && quality <= 1)) return kEncodeParameterError;
    return engine_->change([&](Properties& p) { p.quality = quality; });
  }
  std::int32_t setPrioritizeEncodingSpeedOverQuality(bool prioritize) override {
    return engine_->change([&](Properties& p) { p.prioritizeSpeed = prioritize; });
  }
  std::int32_t setMaxKeyFrameInterval(int frames, double seconds) override {
    if (frames <= 0 || !(seconds > 0)) return kEncodeParameterError;
    return engine_->change([&](Properties& p) { p.keyFrameInterval = frames; });
  }
  std::int32_t setAverageBitRate(std::int64_t bitsPerSecond) override {
    if (bitsPerSecond <= 0) return kEncodeParameterError;
    return engine_->change([&](Properties& p) { p.bitRate = bitsPerSecond; });
  }
  std::int32_t setDataRateLimits(std::int64_t bytes, double seconds) override {
    if (bytes <= 0 || !(seconds > 0) || !std::isfinite(seconds)) return kEncodeParameterError;
    return engine_->change([&](Properties& p) {
      p.limitBytes = bytes;
      p.limitSeconds = seconds;
    });
  }

  std::int32_t prepareToEncodeFrames() override { return engine_->prepare(); }
  std::optional<bool> usingHardwareAcceleratedEncoder() const override {
    return settings_.hardwareChoice.enableHardwareAcceleration;
  }
  std::optional<std::uint64_t> usingGPURegistryID() const override { return std::nullopt; }
  std::string backendName() const override { return std::string(encoderName(settings_.codec)) + " (software)"; }

  std::int32_t encodeFrame(platform::PixelBuffer picture, platform::MediaTime presentation, bool forceKeyFrame,
                           FrameOutput done) override {
    return engine_->submit(std::move(picture), presentation, forceKeyFrame, std::move(done));
  }
  void completeFrames() override { engine_->completeFrames(); }
  void invalidate() override { engine_->invalidate(); }

 private:
  const EncodeSessionSettings settings_;
  std::shared_ptr<Engine> engine_;
};

}  // namespace

EncodeSessionFactory libavEncodeSessionFactory() {
  return [](const EncodeSessionSettings& settings) -> std::unique_ptr<VideoEncodeSession> {
    return std::make_unique<LibavEncodeSession>(settings);
  };
}

}  // namespace zyl::codec
