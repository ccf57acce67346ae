// Decode sessions over libavcodec, standing in for the platform's hardware
// decoder: one decoder and one worker thread per session.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "codec-preparation/hardware_decoder_error.hpp"
#include "codec-preparation/video_decode_session.hpp"

namespace zyl::codec {

// av_packet_free also nulls the pointer it is given, which here is just the local parameter.
void CompressedBlock::FreePacket::operator()(AVPacket* packet) const { av_packet_free(&packet); }

CompressedBlock::CompressedBlock(std::size_t size) : packet_(av_packet_alloc()) {
  if (!packet_) throw ZYLHardwareDecoderError::decoderUnavailable(AVERROR(ENOMEM));
  // av_new_packet takes an int and adds padding to it, so the size must leave room for that
  // padding below INT32_MAX.
  if (size > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
    throw ZYLHardwareDecoderError::decoderUnavailable(AVERROR(EINVAL));
  const int status = av_new_packet(packet_.get(), static_cast<int>(size));
  if (status < 0) throw ZYLHardwareDecoderError::decoderUnavailable(status);
  if (packet_->data == nullptr) throw ZYLHardwareDecoderError::decoderUnavailable(0);
}

CompressedBlock::~CompressedBlock() = default;
CompressedBlock::CompressedBlock(CompressedBlock&&) noexcept = default;
CompressedBlock& CompressedBlock::operator=(CompressedBlock&&) noexcept = default;
// A block that has been moved from holds no packet; the accessors then report null and a size of
// 0.
std::uint8_t* CompressedBlock::data() { return packet_ ? packet_->data : nullptr; }
const std::uint8_t* CompressedBlock::data() const { return packet_ ? packet_->data : nullptr; }
std::size_t CompressedBlock::size() const { return packet_ ? static_cast<std::size_t>(packet_->size) : 0; }

namespace {

struct FreeCodecContext {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FreeFrame {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct FreeScaler {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

const char* decoderName(SessionCodec codec) {
  switch (codec) {
    case SessionCodec::h264:
      return "h264";
    case SessionCodec::hevc:
      return "hevc";
    case SessionCodec::av1:
      return "libdav1d";
  }
  return "";
}

AVPixelFormat libavFormat(platform::FourCC format) {
  if (format == platform::kPixelFormatX420) return AV_PIX_FMT_P010LE;
  if (format == platform::kPixelFormatBGRA) return AV_PIX_FMT_BGRA;
  return AV_PIX_FMT_NV12;
}

// Unspecified values stay unset, so that a missing description is not reported as a real one. Any
// range other than JPEG, including an unspecified one, counts as limited.
platform::ColorAttachments attachmentsOf(const AVFrame& frame) {
  platform::ColorAttachments color;
  if (frame.color_primaries != AVCOL_PRI_UNSPECIFIED) color.primaries = frame.color_primaries;
  if (frame.color_trc != AVCOL_TRC_UNSPECIFIED) color.transfer = frame.color_trc;
  if (frame.colorspace != AVCOL_SPC_UNSPECIFIED) color.matrix = frame.colorspace;
  color.fullRange = frame.color_range == AVCOL_RANGE_JPEG;
  return color;
}

// decodeFrame only queues jobs; the worker decodes them one at a time and answers through output_.
// The decoder, scaler, pool and pending list have no lock: the constructor sets them up before the
// worker starts, and invalidate touches pending_ only after joining it. mutex_ guards the queue
// and the two flags.
class LibavDecodeSession final : public VideoDecodeSession {
 public:
  LibavDecodeSession(const DecodeFormatDescription& format, const DecodeSessionSettings& settings, Output output,
                     int threads)
      : settings_(settings), colorExtensions_(format.colorExtensions), output_(std::move(output)) {
    const AVCodec* codec = avcodec_find_decoder_by_name(decoderName(format.codec));
    if (codec == nullptr) throw ZYLHardwareDecoderError::decoderUnavailable(AVERROR_DECODER_NOT_FOUND);
    context_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    if (!context_ || !frame_) throw ZYLHardwareDecoderError::decoderUnavailable(AVERROR(ENOMEM));

    if (!format.extradata.empty()) {
      // libavcodec frees this buffer with the context, so it must come from av_mallocz. The zeroed
      // padding is required because its bit readers may read past the end.
      context_->extradata = static_cast<std::uint8_t*>(av_mallocz(format.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (context_->extradata == nullptr) throw ZYLHardwareDecoderError::decoderUnavailable(AVERROR(ENOMEM));
      std::memcpy(context_->extradata, format.extradata.data(), format.extradata.size());
      context_->extradata_size = static_cast<int>(format.extradata.size());
    }
    context_->width = format.width;
    context_->height = format.height;
    context_->pkt_timebase = AVRational{1, 1'000'000};
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Slice threads add no delay, whereas frame threads would hold pictures back, and decodeOne
    // fails a frame that gives no picture straight away.
    context_->thread_type = FF_THREAD_SLICE;
    context_->thread_count = threads;
    const int status = avcodec_open2(context_.get(), codec, nullptr);
    if (status < 0) throw ZYLHardwareDecoderError::decoderUnavailable(status);
    // Started last, so the worker sees an opened decoder and a constructor that throws leaves no
    // thread behind.
    worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
  }

  ~LibavDecodeSession() override { invalidate(); }

  std::int32_t decodeFrame(CompressedBlock block, platform::MediaTime presentation, std::uint64_t reference) override {
    std::lock_guard lock(mutex_);
    // A frame refused here is not queued and gets no answer through output_; the status is the
    // only report.
    if (ended_) return AVERROR(EINVAL);
    AVPacket* packet = block.packet();
    // The timestamp is also the key by which takeReference matches a picture to its frame.
    packet->pts = presentation.isValid() ? presentation.value : AV_NOPTS_VALUE;
    packet->dts = AV_NOPTS_VALUE;
    queue_.push_back(Job{std::move(block), reference});
    wake_.notify_all();
    return 0;
  }

  void waitForAsynchronousFrames() override {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since the last job has left it while still being decoded;
    // busy_ covers that time.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

  void invalidate() override {
    {
      std::lock_guard lock(mutex_);
      // Set before the queue is emptied, so that no job can slip in afterwards and go unanswered.
      ended_ = true;
    }
    if (worker_.joinable()) {
      worker_.request_stop();
      // Joining makes pending_ accessible from this thread. It also means that output_ must not
      // call invalidate, as the worker would then join itself. A repeated call finds nothing to
      // join or answer.
      worker_.join();
    }
    // Frames never decoded still get their answer.
    std::deque<Job> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(queue_);
    }
    // These answers run on the thread that called invalidate, with mutex_ released.
    for (Job& job : left) output_(job.reference, AVERROR_EXIT, {});
    for (const Pending& pending : pending_) output_(pending.reference, AVERROR_EXIT, {});
    pending_.clear();
  }

 private:
  struct Job {
    CompressedBlock block;
    std::uint64_t reference;
  };
  struct Pending {
    std::int64_t pts;
    std::uint64_t reference;
  };

  void work(std::stop_token stop) {
    for (;;) {
      std::optional<Job> job;
      {
        std::unique_lock lock(mutex_);
        // Cleared only after decodeOne has returned, so a waiter wakes once the last answer has
        // been given.
        busy_ = false;
        idle_.notify_all();
        wake_.wait(lock, stop, [this] { return !queue_.empty(); });
        // Stop wins over queued work: the remaining jobs stay in the queue for invalidate to
        // answer.
        if (stop.stop_requested() || queue_.empty()) return;
        job.emplace(std::move(queue_.front()));
        queue_.pop_front();
        busy_ = true;
      }
      decodeOne(*job);
    }
  }

  void decodeOne(Job& job) {
    AVPacket* packet = job.block.packet();
    const std::int64_t pts = packet->pts;
    const int sent = avcodec_send_packet(context_.get(), packet);
    // A rejected packet is answered at once and never enters pending_, so it gets no second answer
    // below.
    if (sent < 0) {
      output_(job.reference, sent, {});
      return;
    }
    pending_.push_back({pts, job.reference});
    for (;;) {
      const int received = avcodec_receive_frame(context_.get(), frame_.get());
      if (received < 0) break;  // EAGAIN: wants more input; errors end this frame too
      deliver(*frame_);
      av_frame_unref(frame_.get());
    }
    // Low delay: a frame that produced no picture by now never will.
    for (const Pending& dropped : pending_) output_(dropped.reference, AVERROR_INVALIDDATA, {});
    pending_.clear();
  }

  // Matches by timestamp first, then falls back to the oldest pending frame. If one packet yields
  // two pictures, the first takes the reference and the second gets none.
  std::optional<std::uint64_t> takeReference(std::int64_t pts) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->pts == pts) {
        const std::uint64_t reference = it->reference;
        pending_.erase(it);
        return reference;
      }
    }
    if (pending_.empty()) return std::nullopt;
    const std::uint64_t oldest = pending_.front().reference;
    pending_.erase(pending_.begin());
    return oldest;
  }

  void deliver(const AVFrame& frame) {
    const std::optional<std::uint64_t> reference = takeReference(frame.best_effort_timestamp != AV_NOPTS_VALUE
                                                                      ? frame.best_effort_timestamp
                                                                      : frame.pts);
    platform::PixelBuffer picture;
    const int status = convert(frame, picture);
    output_(reference, status, status == 0 ? std::move(picture) : platform::PixelBuffer{});
  }

  int convert(const AVFrame& frame, platform::PixelBuffer& picture) {
    if (frame.width <= 0 || frame.height <= 0) return AVERROR_INVALIDDATA;
    // The pool follows the size of the decoded frame rather than the configured one, so it is
    // rebuilt when the stream changes resolution.
    if (!pool_ || pool_->width() != frame.width || pool_->height() != frame.height)
      pool_ = std::make_unique<platform::PixelBufferPool>(settings_.pixelFormat, frame.width, frame.height);
    const AVPixelFormat target = libavFormat(settings_.pixelFormat);
    // sws_getCachedContext either returns the old context or frees it and makes another, so
    // ownership has to be released to it first.
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height,
                                       static_cast<AVPixelFormat>(frame.format), frame.width, frame.height, target,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) return AVERROR(EINVAL);
    const bool sourceFull = frame.color_range == AVCOL_RANGE_JPEG;
    const bool targetFull = settings_.pixelFormat == platform::kPixelFormatBGRA;
    // The same matrix serves source and target, so YUV output keeps its coefficients and only the
    // range may change; BGRA output is full range.
    const int matrix = frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace;
    // The last three arguments are neutral brightness, contrast and saturation; 1 << 16 is 1.0 in
    // 16.16 fixed point.
    sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(matrix), sourceFull, sws_getCoefficients(matrix),
                             targetFull, 0, 1 << 16, 1 << 16);

    picture = pool_->make();
    std::uint8_t* planes[4] = {picture.plane(0), picture.plane(1), nullptr, nullptr};
    int strides[4] = {static_cast<int>(picture.stride(0)), static_cast<int>(picture.stride(1)), 0, 0};
    const int rows = sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    if (rows <= 0) return rows < 0 ? rows : AVERROR_INVALIDDATA;
    // A description supplied with the format replaces the frame's own as a whole; the two are not
    // merged.
    picture.attachments() = colorExtensions_ ? *colorExtensions_ : attachmentsOf(frame);
    picture.setHdr(settings_.hdr);
    return 0;
  }

  const DecodeSessionSettings settings_;
  const std::optional<platform::ColorAttachments> colorExtensions_;
  const Output output_;
  std::unique_ptr<AVCodecContext, FreeCodecContext> context_;
  std::unique_ptr<AVFrame, FreeFrame> frame_;
  std::unique_ptr<SwsContext, FreeScaler> scaler_;
  std::unique_ptr<platform::PixelBufferPool> pool_;
  std::deque<Pending> pending_;  // worker thread only

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  // True from the moment a job leaves the queue until the worker takes the lock again.
  bool busy_ = false;
  bool ended_ = false;
  std::jthread worker_;
};

}  // namespace

// Checks only that libavcodec was built with the decoder; nothing is opened.
bool decoderAvailable(SessionCodec codec) { return avcodec_find_decoder_by_name(decoderName(codec)) != nullptr; }

DecodeSessionFactory libavDecodeSessionFactory(int threads) {
  return [threads](const DecodeFormatDescription& format, const DecodeSessionSettings& settings,
                   VideoDecodeSession::Output output) -> std::unique_ptr<VideoDecodeSession> {
    // A session that cannot be opened throws from its constructor, so this factory does not return
    // null.
    return std::make_unique<LibavDecodeSession>(format, settings, std::move(output), threads);
  };
}

}  // namespace zyl::codec
