#pragma once
// Turns a stream profile into live media: resolves the source (a display, a
// window, an application or a part of a display) against what the screen
// source lists now, runs a capture stream, and hands every frame on, through
// the upscaler when the profile asks for it, to the video encoder (whose
// access units go to `onFrame`) or, in smart sessions, raw to `smartVideo`.
// System audio (the screen source's or an output device's tap) and the
// microphone meet in the audio mixer, whose Opus packets go to `onAudio`
// (or its PCM to `smartPCM`). Live changes: size, frame rate, bitrate,
// cursor, volume; after a capture stall the bitrate is held low for 6 s.
//
// The screen is always the newest one can see: the encoder works on one
// frame at a time, and while it holds one the stream grabs nothing, so the
// frame it takes next is grabbed when it is ready for it rather than while
// it was busy (a capture already under way waits, and a newer one replaces
// it: `onVideoFrameDropped`). A smart consumer may hold up to six frames;
// its stack keeps and drops frames of its own.
//
// Owned through shared_ptr (create()); every callback and posted task holds
// the capture weakly and does nothing once it is gone. The frame path (the
// sample handlers, admission, submission, the in-flight count, the resume
// limit) runs on the serial capture queue "id.zylstream.capture", as do
// updateBitrate, updateAudio and the encoder swap of updateVideo. start(),
// stopAndWait() and the release run on the caller's thread; updateVideo's
// configuration step and stop()'s stream stop run on a second serial queue
// of the capture. Done and completion closures of the upscaler, the encoder
// and the smart consumer may come from any thread; they only post to the
// capture queue. `onFrame` runs on the encoder's thread; the audio outputs
// and `onAudioBuffered` on the capture queue or the endpoint tap's thread;
// `smartVideo` on the capture queue or the upscaler's thread; `onError` on
// the screen source's.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/audio/audio_system.hpp"
#include "platform/capture/screen_source.hpp"
#include "platform/domain_error.hpp"
#include "platform/serial_queue.hpp"
#include "stream-host/capture/audio_endpoint_tap.hpp"
#include "stream-host/capture/core_audio_info.hpp"
#include "stream-host/encoding/hardware_video_encoder.hpp"
#include "stream-host/encoding/metalfx_spatial_processor.hpp"
#include "stream-host/encoding/stream_audio_mixer.hpp"
#include "stream-host/profile/stream_dimensions.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

inline constexpr const char* kScreenCaptureErrorDomain = "ZYLScreenCapture";

// What a capture stands on; tests replace any of it.
struct ScreenCaptureSystem {
  std::shared_ptr<platform::ScreenSource> screen;
  // Output devices, their mute and the endpoint tap. Without one there is
  // no audio capture source: microphone audio cannot be captured.
  std::shared_ptr<platform::AudioSystem> audio;
  // Whether the screen source delivers 10-bit pictures (HDR needs them).
  // The X11 source does not.
  bool tenBitCapture = false;
  HardwareVideoEncoder::Platform encoder;

  // The X display and the machine's audio.
  static ScreenCaptureSystem x11();
};

class ScreenCapture : public std::enable_shared_from_this<ScreenCapture> {
 public:
  // (done) — call it once the frame is no longer needed.
  using FrameDone = std::function<void()>;
  using SmartVideo = std::function<void(platform::PixelBuffer, platform::MediaTime, FrameDone)>;
  using ErrorHandler = std::function<void(const platform::DomainError&)>;
  using Completion = std::function<void(std::optional<platform::DomainError>)>;

  struct Settings {
    int width = 1920;
    int height = 1080;
    int fps = 60;
    int bitrateMbps = 20;
    bool showCursor = true;
    StreamSourceDescriptor source;
    StreamScalingMode scalingMode = StreamScalingMode::fit;
    StreamScalingProcessor scalingProcessor = StreamScalingProcessor::native;
    StreamChromaSampling chromaSampling = StreamChromaSampling::yuv420;
    StreamColorRange colorRange = StreamColorRange::limited;
    StreamAudioMode audioMode = StreamAudioMode::system;
    // Of captured and encoded audio: 2, 6 or 8.
    int audioChannels = 2;
    bool muteLocalAudio = false;
    StreamVideoCodec videoCodec = StreamVideoCodec::h264;
    StreamDynamicRange dynamicRange = StreamDynamicRange::sdr;
    StreamEncoderMode encoderMode = StreamEncoderMode::hardwarePreferred;
    StreamEncoderTuning encoderTuning = StreamEncoderTuning::automatic;
    // The output device whose audio is wanted (tapped) and muted.
    std::optional<std::uint32_t> audioOutputDeviceID;
    std::optional<std::string> microphoneID;
    float audioVolume = 1.0f;
    bool audioMuted = false;
    bool captureAudio = true;

    // Encoded video: Annex B, presentation time in µs, key frame.
    HardwareVideoEncoder::Output onFrame;
    // Opus packets: bytes, timestamp in µs, samples per channel.
    OpusAudioEncoder::PacketOutput onAudio;
    // Milliseconds of audio waiting in the mixer, after every audio input.
    std::function<void(double)> onAudioBuffered;
    // Asked once per frame submitted to the encoder.
    std::function<bool()> shouldForceKeyFrame;
    std::function<void(double)> onEncodeLatency;
    // Every captured screen sample that carries a picture.
    std::function<void()> onCapturedVideoFrame;
    // A waiting frame was replaced by a newer capture and is never handed on.
    std::function<void()> onVideoFrameDropped;
    // Capture resumed steadily after a stall.
    std::function<void()> onCaptureResumed;
    // Smart sessions: raw frames instead of encoding, and mixed PCM instead
    // of Opus packets.
    SmartVideo smartVideo;
    OpusAudioEncoder::PcmOutput smartPCM;
    // Whether the owning session is still current; empty means always.
    std::function<bool()> smartCurrent;
    // The stream stopped by itself (reported once).
    ErrorHandler onError;
  };

  static std::shared_ptr<ScreenCapture> create(Settings settings,
                                               ScreenCaptureSystem system = ScreenCaptureSystem::x11());
  // Releases the capture state and stops the stream.
  ~ScreenCapture();
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // Resolves the source, builds the upscaler, the encoder, the mixer and the
  // tap, and starts the stream; returns once it runs. Throws
  // platform::DomainFailure: "ZYLScreenCapture" code 1 with the texts of
  // the checks, or the source's, the upscaler's, the encoders' own errors.
  // What was made before a failure stays until stop() or stopAndWait().
  // Once per capture. Until it returns, the stream is the start's alone:
  // updateVideo finds no stream, and a stop from another thread meanwhile
  // leaves the stream to the start, which then ends stopped ("Session
  // ended"), its stream stopped and everything it made released. A
  // released capture does not start again.
  void start();
  // Releases the capture state now and stops the stream in the background
  // (its error is dropped). Never waits for a start; from its return on no
  // frame or audio is handed on.
  void stop();
  // Releases the capture state and stops the stream; rethrows its error.
  // A stream still being started is stopped by its start, not waited for.
  void stopAndWait();

  // Live change; `completion` gets nothing or the error, on another thread
  // unless there is no stream ("Sesi capture tidak aktif", at once). A
  // changed size or frame rate builds a new encoder and upscaler; otherwise
  // only the bitrate changes. Nothing happens once the capture is gone.
  void updateVideo(int width, int height, int fps, int bitrateMbps, bool showCursor, Completion completion);
  // The bitrate the session wants; while a resume limit holds, at most that.
  void updateBitrate(int mbps);
  // Volume (clamped to 0...1) and mute of the Opus encoder.
  void updateAudio(float volume, bool muted);

  // Who encodes, for telemetry ("FFmpeg upscaler → " in front when frames
  // are upscaled first).
  std::string encoderBackendName() const;
  bool hasStream() const;
  int fps() const;
  int currentBitrate() const;
  bool showCursor() const;
  int currentWidth() const;
  int currentHeight() const;
  bool usesEndpointAudioCapture() const;

  // What the stream is configured with for this output size; the capture
  // size (the source's native size when upscaling, else the output size,
  // clamped); the upscaler for this output size (none without upscaling).
  platform::CaptureConfiguration makeConfiguration(int width, int height) const;
  StreamDimensions captureDimensions(int outputWidth, int outputHeight) const;
  std::shared_ptr<MetalFXSpatialProcessor> makeSpatialProcessor(int width, int height) const;

  // Returns once everything due on the capture queue by now has run. Never
  // call it from the capture queue.
  void synchronize();

  // "ZYLScreenCapture" code 1 with `text`.
  static platform::DomainFailure captureError(std::string text);

 private:
  // The newest frame, waiting while the consumer holds all it may.
  struct PendingFrame {
    platform::PixelBuffer image;
    platform::MediaTime presentationTime;
  };
  // What the frame path reads of the objects a release clears.
  struct FrameTargets {
    std::shared_ptr<HardwareVideoEncoder> encoder;
    std::shared_ptr<MetalFXSpatialProcessor> spatialProcessor;
  };

  // A stream the start has made, before it is published in stream_.
  struct StartingStream {
    std::shared_ptr<platform::CaptureStream> stream;
    bool running = false;
  };

  ScreenCapture(Settings settings, ScreenCaptureSystem system);

  // The owner's session is current and no release has happened.
  bool current() const;
  // The start's steps; the stream it makes is kept in `starting`.
  void runStart(StartingStream& starting);
  // Publishes the stream, or, when a release overtook the start or the
  // session ended once the stream ran, releases what the start made and
  // stops its stream; rethrows `failure` or fails with "Session ended".
  void endStart(StartingStream starting, std::exception_ptr failure);
  void checkProfile() const;
  platform::CaptureFilter resolveFilter(const platform::ShareableContent& content);
  std::shared_ptr<HardwareVideoEncoder> makeEncoder(int width, int height) const;
  void startEndpointTap();
  void attachOutputs(platform::CaptureStream& stream);
  // Returns the stream it took.
  std::shared_ptr<platform::CaptureStream> releaseCaptureState();

  // Into the mixer (an empty block only reports what is buffered): on the
  // capture queue, or on the endpoint tap's thread.
  void handleAudio(std::span<const float> samples, std::uint64_t timestampMicros, StreamAudioInput input);
  // Capture queue only.
  void handleScreen(const platform::PixelBuffer& image, platform::MediaTime presentationTime);
  void enqueueVideoFrame(platform::PixelBuffer image, platform::MediaTime presentationTime);
  void submitVideoFrame(platform::PixelBuffer image, platform::MediaTime presentationTime);
  void deliverUpscaled(platform::PixelBuffer image, platform::MediaTime presentationTime, FrameDone release);
  void finishVideoFrame();
  // How many frames the consumer may hold before the next one waits.
  int framesInFlightLimit() const;
  // Tells the stream whether a grab now would be taken (capture queue).
  void tellSourceReady(bool ready);
  void applyResumeBitrateLimit();
  void applyRate(int mbps);
  FrameTargets frameTargets() const;
  std::shared_ptr<StreamAudioMixer> mixer() const;

  // Any thread: posts to the capture queue, holding the capture weakly.
  FrameDone finisher();
  void postToCaptureQueue(std::function<void(ScreenCapture&)> task);

  void runVideoUpdate(int width, int height, int fps, int bitrateMbps, bool showCursor, const Completion& completion);

  const Settings settings_;
  const ScreenCaptureSystem system_;
  const int initialWidth_;
  const int initialHeight_;

  // Guards the fields below up to the capture-queue ones; never held
  // across a call out of the capture.
  mutable std::mutex mutex_;
  int currentWidth_;
  int currentHeight_;
  int fps_;
  bool showCursor_;
  int currentBitrate_;
  std::shared_ptr<platform::CaptureStream> stream_;
  std::optional<platform::CaptureConfiguration> configuration_;
  std::shared_ptr<HardwareVideoEncoder> encoder_;
  std::shared_ptr<MetalFXSpatialProcessor> spatialProcessor_;
  std::shared_ptr<StreamAudioMixer> audioEncoder_;
  std::shared_ptr<AudioEndpointTap> endpointTap_;
  bool usesEndpointAudioCapture_ = false;
  std::optional<platform::CaptureRect> captureSourceRect_;
  std::optional<CoreAudioInfo::OutputMuteSnapshot> outputMuteSnapshot_;
  // Set by the first release; the frame path then hands nothing on and a
  // start still running ends stopped.
  bool released_ = false;

  // Capture queue only.
  int encoderFramesInFlight_ = 0;
  std::optional<PendingFrame> pendingVideoFrame_;
  std::uint64_t lastVideoCallbackNanoseconds_ = 0;
  bool captureWasSparse_ = false;
  int captureResumeFastFrames_ = 0;
  std::optional<int> resumeBitrateLimit_;
  std::uint64_t resumeBitrateGeneration_ = 0;
  // What the stream was last told: it grabs only while the consumer can
  // take a frame, so a busy encoder is handed a fresh grab when it is done.
  bool sourceReady_ = true;

  // Last members: destroyed first, so no task outlives the fields.
  platform::SerialQueue controlQueue_;
  platform::SerialQueue captureQueue_;
};

}  // namespace zyl::host
