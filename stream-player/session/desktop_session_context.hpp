#pragma once
// DesktopSessions::Context: the record of one player desktop session. Main
// queue only, and destroyed there: the engines' threads hold only its
// mailbox, audio sink and fence. Destruction removes the trust observer,
// closes the smart sessions, and stops the sink's and the smart audio player.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/notification_center.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "smart-client/internet/smart_internet_session.hpp"
#include "smart-client/local/smart_local_session.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "stream-core/receiver/opus_player.hpp"
#include "stream-core/receiver/stream_receiver.hpp"
#include "stream-player/presentation/desktop_audio_sink.hpp"
#include "stream-player/presentation/desktop_frame_mailbox.hpp"
#include "stream-player/presentation/desktop_presentation.hpp"
#include "stream-player/session/desktop_sessions.hpp"

namespace zyl::player {

class DesktopSessions::Context {
 public:
  struct Size {
    double width = 0;
    double height = 0;
  };

  // A record for `target` with the input mask of its request (else the
  // trust record's, else 0) and the display values of `display` (none: no
  // screen); its answer deadline is now + 60 s on the monotonic clock.
  Context(DesktopTarget target, std::optional<int> inputs, const std::optional<DisplayInfo>& display);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The media runtime: the local smart session's, else the internet session's.
  std::shared_ptr<smart::ZYLSmartSession> rtc() const;
  // What the player calls the host's source: its "name", else `fallback`.
  std::string sourceName(std::string_view fallback = "Monitor utama") const;
  // Registers (or replaces) the watch on the host's trust record in the
  // player's local store: a rewrite of it fences the session's media at
  // once, on the writing thread.
  void watchPermission();

  const DesktopTarget target;
  std::int64_t displayMilliHz = 60'000;
  Size displaySize;
  std::string clientID;
  std::shared_ptr<DesktopPresentation> presentation = std::make_shared<DesktopPresentation>();
  Json source = Json::object();
  bool windowsSignIn = false;
  std::function<void(std::string source, Engine engine)> reconnect;
  std::optional<smart::DesktopMediaProfile> media;
  std::optional<core::ZYLReceiverMediaCapabilities> decoder;
  Engine engine = Engine::native;
  std::optional<Json> smartMedia;
  std::shared_ptr<smart::ZYLSmartLocalSession> smart;
  std::shared_ptr<smart::ZYLSmartInternetSession> internet;
  std::shared_ptr<smart::ZYLSmartBroker> broker;
  Json rtcIdentity = Json::object();
  std::optional<Json> descriptor;
  bool bindingRequested = false;
  // The attempt is hearing the binding now.
  bool bindingSending = false;
  Task<> bindingTask;
  bool rtcBound = false;
  bool internetPreflight = false;
  std::shared_ptr<smart::ZYLSmartFence> smartFence = smart::ZYLSmartFence::make();
  std::shared_ptr<smart::ZYLSmartTLSChannel> smartControl;
  std::shared_ptr<core::ZYLOpusPlayer> smartAudio;
  std::shared_ptr<DesktopAudioSink> smartAudioSink = std::make_shared<DesktopAudioSink>();
  std::string localAddress;
  std::string remoteAddress;
  std::string localIntent;
  int requestedInputs = 0;
  std::optional<Json> internetIntent;
  bool rtcControlSelected = false;
  platform::NotificationCenter::Token trustObserver;
  std::optional<Json> grant;
  std::string requestID;
  std::int64_t enginePort = 0;
  std::string sessionID;
  std::string generation;
  std::string stopID;
  std::optional<std::string> terminalStatus;
  bool cancelStarted = false;
  Task<> task;
  std::shared_ptr<core::ZYLSecureConnection> control;
  std::shared_ptr<core::ZYLStreamReceiver> receiver;
  std::optional<platform::Nanoseconds> lastFrame;
  std::uint16_t requestedExtras = 0;
  bool requestSubmitted = false;
  std::uint16_t grantedExtras = 0;
  int grantedInputs = 0;
  std::uint16_t availableExtras = 0;
  std::uint16_t extensionPort = 0;
  bool gamepadAvailable = false;
  std::shared_ptr<SessionFeatures> features;
  Task<> featureTask;
  std::shared_ptr<DesktopFrameMailbox> mailbox;
  Task<> callbackTask;
  bool active = false;
  bool closing = false;
  bool paused = false;
  bool stopping = false;
  // The host stopped answering the session's watch (it ended or refused
  // the session without a word the player could read).
  bool hostSilent = false;
  // The host's last answer to an exchange of this session was to hang up
  // after reading it: it refuses the session (it no longer trusts the pair,
  // or no longer knows the request).
  bool hostHungUp = false;
  bool acceptsCallbacks = true;
  std::optional<platform::Nanoseconds> stopDeadline;
  platform::Nanoseconds deadline;
};

}  // namespace zyl::player
