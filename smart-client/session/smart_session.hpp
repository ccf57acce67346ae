#pragma once
// The application's owner of one WebRTC peer of the loaded peer library,
// for either role and either kind of connection. The owner feeds it the
// remote negotiation messages and finally the binding; the session reports
// every library event, in order, through `event` on its own serial queue
// "zyl.smart.rtc-owner", and opens data-channel byte streams and moves media
// once it may.
//
// Ownership: shared. While the native peer exists the session keeps itself
// alive, so a library callback never meets a freed session; the owner's
// last reference may therefore drop anywhere, the session's own queue and a
// library thread included. It ends by close() (from any thread, any number
// of times), by its set-up deadline, 8 s after it was fenced, or by a
// failure in its pump; every way ends with {"event":"closed","reason":
// "rtc_closed"} delivered after the native peer was destroyed.
//
// Threads: every method may be called from any thread. The library's
// callbacks only queue events and chunks, answer from the session's state,
// or call `outputs` on the library's thread. `event` and `stream` run on
// the session's queue, never with a lock held; the session's lock and its
// native call gate are never held together, nor during a call out.
//
// Failures are ZYLSmartError values with authentication false and status 0
// ("rtc_*", "contract_limit"), or those of the protocol services, of the
// module's creation and of the JSON writer, passed on unchanged.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "platform/pixel_buffer.hpp"
#include "platform/serial_queue.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/library/smart_module.hpp"
#include "smart-client/session/impl/native_call_gate.hpp"
#include "smart-client/session/smart_frame_lease.hpp"
#include "smart-client/session/smart_outputs.hpp"
#include "smart-client/session/smart_video_decoder.hpp"
#include "smart-client/streams/smart_byte_stream.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::smart {

class ZYLSmartSession : public std::enable_shared_from_this<ZYLSmartSession> {
 public:
  using Json = platform::Json;
  using EventHandler = std::function<void(const Json& event)>;
  using StreamHandler =
      std::function<void(const std::string& kind, const std::string& id, std::shared_ptr<ZYLSmartByteStream>)>;
  using MakeEncoder = std::function<std::shared_ptr<ZYLSmartEncoder>(const std::shared_ptr<ZYLSmartSession>&)>;

  // Waiting messages: a peer cannot make the session hold more than these.
  static constexpr std::size_t kMostWaitingMessages = 256;
  static constexpr std::int64_t kMostWaitingBytes = 1'048'576;
  static constexpr std::int64_t kLongestSetupMilliseconds = 120'000;
  static constexpr platform::Nanoseconds kPumpInterval = std::chrono::milliseconds(5);
  static constexpr platform::Nanoseconds kDrainAfterFence = std::chrono::seconds(8);
  static constexpr std::size_t kMostStreams = 128;
  static constexpr std::int64_t kLargestInputPacket = 1'200;
  static constexpr std::size_t kAudioBlockSamples = 960;
  static constexpr std::size_t kMostSubmittedSamples = 7'680;
  static constexpr std::uint32_t kMostReceivedAudioFrames = 480;

  // Checks the scopes and the configuration, loads a verified module and
  // creates the native peer. No native peer is left when it throws.
  static std::shared_ptr<ZYLSmartSession> create(Json config, std::vector<std::string> approvedScopes,
                                                 std::shared_ptr<ZYLSmartFence> fence, ZYLSmartOutputs outputs,
                                                 std::function<bool()> nativePermission, MakeEncoder makeEncoder,
                                                 EventHandler event, StreamHandler stream);
  ~ZYLSmartSession();
  ZYLSmartSession(const ZYLSmartSession&) = delete;
  ZYLSmartSession& operator=(const ZYLSmartSession&) = delete;

  // "rtc_offer" unless the library scheduled it.
  void offer(bool restart);
  // A remote description or candidate; "rtc_signal" for anything refused.
  void signal(const Json& message);
  // Binds the peer's transcript once; "rtc_permission" when fenced, closed
  // or bound already; "rtc_bind" (the session is then closed) when the
  // library refuses it.
  void bind(const Json& transcript);
  // Closes the fence; the session closes by itself 8 s later.
  void fenceEffects();
  // On a fenced local host session: asks the library to close the channel
  // named by the attempt id. Otherwise nothing.
  void notifyConfirmedLocalStop();
  void close();

  bool permitted() const;
  bool established() const;
  bool ready() const;
  bool recovering() const;
  bool hasProducedFrame() const;
  bool hasReceivedFrame() const;
  const std::shared_ptr<ZYLSmartFence>& fence() const { return fence_; }
  const Json& config() const { return config_; }
  // The verified library the peer runs in.
  const std::shared_ptr<ZYLSmartModule>& module() const { return module_; }

  // A byte stream over a new data channel of `kind` ("control", "callback",
  // "extension", "media-control"). "rtc_stream" when the kind is unknown,
  // the session not in a state for it or the library refuses the channel;
  // "rtc_stream_limit" when 128 streams are open or the session closed.
  std::shared_ptr<ZYLSmartByteStream> openStream(const std::string& kind);
  // True when the library took the packet (1 to 1,200 bytes, permitted).
  bool sendInput(platform::ByteView packet);
  // Lends a captured image to the library; `completion` runs exactly once,
  // when neither side holds the image any more.
  void submitVideo(platform::PixelBuffer image, std::function<void()> completion);
  // Interleaved stereo, 960 to 7,680 samples in whole blocks of 960; other
  // counts are dropped. `timestamp` is not used: each block carries the
  // library's own clock.
  void submitPCM(std::span<const float> samples, double timestamp);
  bool encoded(zyl_webrtc_encoded& frame);
  bool decoded(zyl_webrtc_frame& frame);
  void droppedEncoding(std::uint32_t rtp, std::uint32_t epoch);

  // The probes of the library's availability.
  static bool available();
  static std::uint16_t codecMask();
  static std::uint16_t verifiedInternetCodecMask();

 private:
  struct Passkey {};
  struct EventMessage {
    std::string json;
  };
  struct ChunkMessage {
    std::string id;
    platform::Bytes bytes;
  };
  using Message = std::variant<EventMessage, ChunkMessage>;
  // What ends the pump's pass over the taken messages.
  enum class Handled { next, stop };

 public:
  ZYLSmartSession(Passkey, Json config, std::vector<std::string> approvedScopes,
                  std::shared_ptr<ZYLSmartFence> fence, ZYLSmartOutputs outputs,
                  std::function<bool()> nativePermission, EventHandler event, StreamHandler stream);

 private:
  friend struct SessionCallbacks;

  void start(const MakeEncoder& makeEncoder);
  zyl_webrtc_callbacks callbacks();
  void scheduleTick(platform::Nanoseconds delay);
  void drain();
  Handled handle(Message& message);
  Handled handleEvent(const std::string& bytes);
  void deliver(const Json& event);
  void closeWork();

  void enqueue(Message message, std::int64_t size);
  std::shared_ptr<ZYLSmartByteStream> makeStream(const std::string& id, const std::string& kind);
  std::int64_t sendOnStream(const std::string& kind, const std::string& id, platform::ByteView chunk);
  void setDrainDeadline();
  std::int64_t nowMicroseconds() const;

  // Library callbacks, on its threads.
  bool verifyBinding(std::string_view json) const;
  void receivedInput(platform::ByteView packet);
  void receivedAudio(const std::int16_t* samples, std::uint32_t frames);
  void receivedVideo(const zyl_webrtc_frame& frame);

  std::shared_ptr<ZYLSmartModule> module_;
  std::shared_ptr<ZYLSmartFence> fence_;
  Json config_;
  std::vector<std::string> approvedScopes_;
  std::function<bool()> nativePermission_;
  ZYLSmartOutputs outputs_;
  EventHandler onEvent_;
  StreamHandler onStream_;

  mutable std::mutex lock_;
  std::deque<Message> events_;
  std::int64_t queuedBytes_ = 0;
  bool overflowed_ = false;
  std::optional<Json> transcript_;
  std::map<std::string, std::shared_ptr<ZYLSmartByteStream>> streams_;
  std::optional<platform::Nanoseconds> drainDeadline_;
  bool nativeBound_ = false;
  bool closed_ = false;
  bool readyState_ = false;
  bool establishedState_ = false;
  bool recoveringState_ = false;
  bool firstFrameReported_ = false;
  bool receivedFrame_ = false;

  std::shared_ptr<ZYLSmartByteBudget> streamBudget_ = std::make_shared<ZYLSmartByteBudget>();
  impl::NativeCallGate gate_;
  std::shared_ptr<ZYLSmartEncoder> encoder_;
  std::unique_ptr<ZYLSmartVideoDecoder> decoder_;
  std::shared_ptr<ZYLSmartSession> keeper_;
  platform::Nanoseconds setupDeadline_{};
  // Read and written on the queue only.
  bool timerRunning_ = false;
  // Declared last, so that it ends first: no task of it outlives the fields.
  std::unique_ptr<platform::SerialQueue> queue_;
};

}  // namespace zyl::smart
