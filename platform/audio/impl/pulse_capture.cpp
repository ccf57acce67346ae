/*
 * Opens record streams on PulseAudio and hands their sound to a handler as float32 blocks. Opening
 * connects a new main loop thread to the server, looks up the sink's monitor where one is asked
 * for, and gives the connection to the capture that owns the stream. start() then connects the
 * stream and waits until it is ready, while the loop's thread delivers the blocks. The loop's lock
 * guards the state shared with that thread, and the waits release it so that answers can come in.
 */
#include "platform/audio/impl/pulse_capture.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio/impl/pulse_query.hpp"
#include "platform/clock.hpp"

namespace zyl::platform::pulse {
namespace {

// Wakes the waiting thread regularly so that deadlines are checked even
// when the server stays silent.
class WaitTicker {
 public:
  // The signal is sent without the lock, so one that falls between a check and the wait is lost;
  // the next tick makes up for it. Destruction joins the thread, which can add about 50 ms to the
  // wait that owns it.
  explicit WaitTicker(pa_threaded_mainloop* loop)
      : thread_([loop](std::stop_token stop) {
          while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pa_threaded_mainloop_signal(loop, 0);
          }
        }) {}

 private:
  std::jthread thread_;
};

// A threaded main loop and its connected context. Destruction stops the
// loop's thread; from that thread itself it hands the teardown to another.
class Connection {
 public:
  Connection() : loop_(pa_threaded_mainloop_new()) {}
  ~Connection() {
    if (!loop_) return;
    // Stopping the loop joins its thread, which that thread cannot do to itself. The pointers are
    // copied because this object may be gone before the new thread runs.
    if (pa_threaded_mainloop_in_thread(loop_)) {
      std::thread([loop = loop_, context = context_] { teardown(loop, context); }).detach();
    } else {
      teardown(loop_, context_);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }

  // Starts the thread and connects; false with `error` set on failure.
  bool connect(int& error) {
    if (!loop_) return fail(error, PA_ERR_INTERNAL);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "ZYL Stream");
    if (!context_) return fail(error, PA_ERR_INTERNAL);
    pa_context_set_state_callback(context_, &Connection::signal, loop_);
    if (pa_threaded_mainloop_start(loop_) < 0) return fail(error, PA_ERR_INTERNAL);
    pa_threaded_mainloop_lock(loop_);
    bool ready = false;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      ready = waitUntil([this] {
        const auto state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      }) && pa_context_get_state(context_) == PA_CONTEXT_READY;
    }
    // At least 1, so that a timeout for which the context recorded no error does not look like the
    // 0 of success.
    error = ready ? 0 : std::max(pa_context_errno(context_), 1);
    pa_threaded_mainloop_unlock(loop_);
    return ready;
  }

  // With the loop locked: waits for `done`, at most kAnswerTimeout.
  template <typename Done>
  bool waitUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    // The loop's own events signal; the ticker keeps the deadline honest
    // when the server stays silent.
    WaitTicker ticker(loop_);
    // The condition is tested before the deadline, so an answer already in hand counts even after
    // a late wake-up. The wait gives up the lock while it sleeps; otherwise the loop's thread
    // could not run the callbacks that make the condition true.
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pa_threaded_mainloop_wait(loop_);
    }
    return true;
  }

  static void signal(pa_context*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  }

 private:
  static bool fail(int& error, int code) {
    error = code;
    return false;
  }
  static void teardown(pa_threaded_mainloop* loop, pa_context* context) {
    if (context) {
      pa_threaded_mainloop_lock(loop);
      pa_context_disconnect(context);
      pa_context_unref(context);
      // Released before the stop, which waits for the loop's thread: that thread needs the lock to
      // finish.
      pa_threaded_mainloop_unlock(loop);
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
  }

  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
};

// Holds the loop's lock, except on the loop's own thread, whose callbacks
// already hold it.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(pa_threaded_mainloop_in_thread(loop) ? nullptr : loop) {
    if (loop_) pa_threaded_mainloop_lock(loop_);
  }
  ~LoopLock() {
    if (loop_) pa_threaded_mainloop_unlock(loop_);
  }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

class PulseCapture final : public AudioCapture {
 public:
  PulseCapture(std::unique_ptr<Connection> connection, std::optional<std::string> sourceName, const pa_sample_spec& spec,
               const pa_channel_map& map)
      : connection_(std::move(connection)), sourceName_(std::move(sourceName)), spec_(spec) {
    pa_threaded_mainloop_lock(connection_->loop());
    stream_ = pa_stream_new(connection_->context(), "ZYL Stream capture", &spec_, &map);
    const int error = stream_ ? 0 : std::max(pa_context_errno(connection_->context()), 1);
    if (stream_) {
      pa_stream_set_state_callback(stream_, &PulseCapture::stateChanged, this);
      pa_stream_set_read_callback(stream_, &PulseCapture::readable, this);
    }
    // Unlocked before the throw, because the exception destroys connection_, whose teardown stops
    // the loop's thread.
    pa_threaded_mainloop_unlock(connection_->loop());
    if (!stream_) throw AudioSystemError(AudioCaptureStep::createAggregate, error);
  }

  // On the loop's thread (the last owner let go in the handler) the stream
  // goes at once, which the library allows inside its read callback; the
  // connection's teardown moves to another thread.
  ~PulseCapture() override {
    LoopLock lock(connection_->loop());
    stopLocked();
    // The library may keep its own reference to the stream until the server confirms the
    // disconnect. With the callbacks cleared, no late event reaches this object.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_unref(stream_);
  }

  PcmFormat format() const override {
    return {PcmSampleFormat::float32, true, spec_.channels, static_cast<double>(spec_.rate)};
  }

  // Must not run on the loop's thread, as the library allows neither locking nor waiting there.
  void start(Handler handler) override {
    pa_threaded_mainloop* loop = connection_->loop();
    pa_threaded_mainloop_lock(loop);
    if (started_ || stopped_) {
      pa_threaded_mainloop_unlock(loop);
      return;
    }
    // Set before connecting: the wait below releases the lock, so blocks can arrive before start()
    // returns.
    handler_ = std::move(handler);
    // Fragments of 10 ms keep the capture's latency near one encoder frame.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // At 48 kHz with 2 float32 channels this is 480 frames of 8 bytes, or 3840 bytes.
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec_));
    const int connected = pa_stream_connect_record(stream_, sourceName_ ? sourceName_->c_str() : nullptr, &attributes,
                                                   PA_STREAM_ADJUST_LATENCY);
    if (connected < 0) {
      const int error = std::max(pa_context_errno(connection_->context()), 1);
      pa_threaded_mainloop_unlock(loop);
      throw AudioSystemError(AudioCaptureStep::createIOProc, error);
    }
    // Set before the wait, so that a failure below, or a stop() from another thread during the
    // wait, disconnects the stream.
    started_ = true;
    bool ready = false;
    {
      ready = connection_->waitUntil([this] {
        const auto state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
      }) && pa_stream_get_state(stream_) == PA_STREAM_READY;
    }
    const int error = ready ? 0 : std::max(pa_context_errno(connection_->context()), 1);
    // Also marks the capture stopped, so a start that failed here cannot be repeated on this
    // object.
    if (!ready) stopLocked();
    pa_threaded_mainloop_unlock(loop);
    if (!ready) throw AudioSystemError(AudioCaptureStep::startDevice, error);
  }

  // From another thread the lock waits until the handler has returned from its current block, so
  // no block follows once stop() returns. A handler must therefore not wait for a thread that is
  // in stop().
  void stop() override {
    LoopLock lock(connection_->loop());
    stopLocked();
  }

 private:
  // Needs the loop's lock. Only the first call acts, and a stream that was never connected is not
  // disconnected.
  void stopLocked() {
    if (stopped_) return;
    stopped_ = true;
    if (started_) pa_stream_disconnect(stream_);
  }

  static void stateChanged(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseCapture*>(self)->connection_->loop(), 0);
  }

  static void readable(pa_stream* stream, std::size_t, void* self) {
    static_cast<PulseCapture*>(self)->drain(stream);
  }

  void drain(pa_stream* stream) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && !stopped_) {
      // Zero bytes means that nothing is queued, so there is nothing to drop. A hole has bytes but
      // no data and must still be dropped below, or the loop would meet it again.
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      // A hole (no data) is skipped: there is nothing to hand on.
      if (data && handler_) {
        const PcmBuffer buffer{data, bytes};
        // The time is the moment of delivery, so it lies after the block's sound was recorded.
        const PcmBlock block{format(), std::span<const PcmBuffer>(&buffer, 1),
                             MediaTime{monotonicNow().count(), 1'000'000'000}};
        handler_(block);
      }
      if (stopped_) return;  // the handler stopped the capture; the stream is gone
      pa_stream_drop(stream);
    }
  }

  std::unique_ptr<Connection> connection_;
  std::optional<std::string> sourceName_;
  pa_sample_spec spec_;
  pa_stream* stream_ = nullptr;
  Handler handler_;
  bool started_ = false;
  bool stopped_ = false;
};

std::unique_ptr<Connection> connectOrThrow() {
  auto connection = std::make_unique<Connection>();
  int error = 0;
  if (!connection->connect(error)) throw AudioSystemError(AudioCaptureStep::createTap, error);
  return connection;
}

struct SinkFormat {
  bool found = false;
  pa_sample_spec spec{};
  std::string monitor;
};

// Called with eol 0 for a sink, then with a nonzero eol and no sink, which must not overwrite the
// result. The name is copied because the library's string lasts only for the callback.
void sinkFound(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* format = static_cast<SinkFormat*>(userdata);
  if (eol == 0 && info) {
    format->found = true;
    format->spec = info->sample_spec;
    format->monitor = info->monitor_source_name ? info->monitor_source_name : "";
  }
}

}  // namespace

// The server routes sound by these positions, so their order decides which channel lands where in
// a frame. A count without a usual map gets one for fewer channels, filled up with auxiliary
// channels.
pa_channel_map captureChannelMap(int channels) {
  pa_channel_map map;
  pa_channel_map_init(&map);
  map.channels = static_cast<std::uint8_t>(channels);
  if (channels == 6) {
    const pa_channel_position_t order[] = {PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT,
                                           PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE,
                                           PA_CHANNEL_POSITION_REAR_LEFT, PA_CHANNEL_POSITION_REAR_RIGHT};
    std::copy(std::begin(order), std::end(order), map.map);
  } else if (channels == 8) {
    const pa_channel_position_t order[] = {PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT,
                                           PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE,
                                           PA_CHANNEL_POSITION_SIDE_LEFT,  PA_CHANNEL_POSITION_SIDE_RIGHT,
                                           PA_CHANNEL_POSITION_REAR_LEFT,  PA_CHANNEL_POSITION_REAR_RIGHT};
    std::copy(std::begin(order), std::end(order), map.map);
  } else if (!pa_channel_map_init_auto(&map, static_cast<unsigned>(channels), PA_CHANNEL_MAP_DEFAULT)) {
    pa_channel_map_init_extend(&map, static_cast<unsigned>(channels), PA_CHANNEL_MAP_DEFAULT);
  }
  return map;
}

std::unique_ptr<AudioCapture> openMonitorCapture(const std::string& sinkName) {
  auto connection = connectOrThrow();
  SinkFormat sink;
  pa_threaded_mainloop_lock(connection->loop());
  bool answered = false;
  struct Lookup {
    SinkFormat* sink;
    bool* answered;
    pa_threaded_mainloop* loop;
  } lookup{&sink, &answered, connection->loop()};
  // The lambda captures nothing so that it can serve as a C callback; its state travels through
  // lookup. It runs on the loop's thread with the lock held, so a plain bool is enough.
  pa_operation* operation = pa_context_get_sink_info_by_name(
      connection->context(), sinkName.c_str(),
      [](pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
        auto* lookup = static_cast<Lookup*>(userdata);
        sinkFound(context, info, eol, lookup->sink);
        if (eol != 0) {
          *lookup->answered = true;
          pa_threaded_mainloop_signal(lookup->loop, 0);
        }
      },
      &lookup);
  if (operation) {
    connection->waitUntil([&] { return answered; });
    // Cancelled before the lookup goes out of scope, should it still run.
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
  }
  pa_threaded_mainloop_unlock(connection->loop());
  if (!sink.found || sink.monitor.empty()) throw AudioSystemError(AudioCaptureStep::createTap, PA_ERR_NOENTITY);

  // Keeps the sink's own rate and channel count and sets only the sample format: a 16-bit sink
  // with 6 channels at 44100 Hz is captured as float32 with 6 channels at 44100 Hz.
  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, sink.spec.rate, sink.spec.channels};
  const pa_channel_map map = captureChannelMap(spec.channels);
  return std::make_unique<PulseCapture>(std::move(connection), sink.monitor, spec, map);
}

std::unique_ptr<AudioCapture> openSourceCapture(const std::optional<std::string>& sourceName, int channels) {
  // Checked before the narrowing below, where 257 would become 1, and before a connection is made.
  if (channels < 1 || channels > static_cast<int>(PA_CHANNELS_MAX))
    throw AudioSystemError(AudioCaptureStep::readFormat, PA_ERR_INVALID);
  auto connection = connectOrThrow();
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48'000, static_cast<std::uint8_t>(channels)};
  const pa_channel_map map = captureChannelMap(channels);
  return std::make_unique<PulseCapture>(std::move(connection), sourceName, spec, map);
}

}  // namespace zyl::platform::pulse
