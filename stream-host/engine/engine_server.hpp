#pragma once
// The media server of the engine worker: the TLS listener on port 48300,
// the admission of incoming connections, and the small state machine
// through which the worker's commands prepare a session before its peer
// connects (a receiver armed with a session token, or a desktop session
// configured from a published lease). An admitted connection is bridged
// from TLS to a local socket and served by one native media session.
//
// The worker owns it (as its WorkerEngineServer). Every connection holds a
// place under the server's admission policy (kAdmission) from its accept
// until its handshake is done and its key found trusted: its first byte
// within 2 s, its handshake within 6 s, a newer connection taking the
// place of the oldest one still waiting when the places are full, and the
// address that a lease or an armed cast names keeping places of its own.
// Handshakes run side by side, each on a thread of its own. A peer whose
// key this port does not trust is turned away at once, noted in the log,
// never on the status line. The admission decision and every session then
// run on the serial queue "id.zylstream.engine", so sessions are strictly
// one at a time: a trusted connection that completes its handshake during
// a session waits for the session to end. Every operation may be
// called from any other thread; they touch the server's state only under
// its lock and never wait for a session: stopping one shuts its socket
// down, which the session sees within one poll. Callbacks are posted to the
// main queue (platform::MainQueue) and dropped once the server is gone.
// Destruction stops the server and waits for the session to end, and for
// a capture start that a session gave up on to return.
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/serial_queue.hpp"
#include "platform/task_group.hpp"
#include "platform/unique_fd.hpp"
#include "smart-client/desktop/desktop_media_profile.hpp"
#include "stream-host/capture/screen_capture.hpp"
#include "stream-host/desktop/desktop_engine_authorization.hpp"
#include "stream-host/desktop/mac_input_injector.hpp"
#include "stream-host/engine/network/tcp_listener.hpp"
#include "stream-host/engine/session_socket.hpp"
#include "stream-host/engine/worker_engine_server.hpp"
#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/media_tls_bridge.hpp"
#include "stream-host/sender/telemetry_accumulator.hpp"
#include "stream-host/sender/udp_media_sender.hpp"

namespace zyl::host {

// Runs one admitted session on the engine's queue and returns when it is
// over: the engine end of the bridged socket, the peer's IPv4 address and,
// for a desktop player, the authorization that admitted it.
using EngineSessionRunner =
    std::function<void(int socket, in_addr peer, const std::optional<DesktopEngineAuthorization>& desktop)>;

// What the engine server stands on. standard() is the worker's; tests
// replace parts.
struct EngineServerEnvironment {
  std::string address;  // numeric IPv4 address to listen on
  std::uint16_t port = 0;
  // The TLS parameters of accepted connections: the host's identity, no pin.
  std::function<std::shared_ptr<ZYLTLSParameters>()> tlsParameters;
  // The fingerprint pinned for a receiver's address, if any.
  std::function<std::optional<std::string>(const std::string& address)> pinnedFingerprint;
  // The host's local access store (its client id and key); throws when the
  // identity or the store cannot be opened.
  std::function<std::unique_ptr<ZYLLocalStore>()> hostStore;
  // Lease files, displays and the host key of desktop sessions.
  DesktopLeaseEnvironment leases;
  // The count of display reconfigurations (DesktopDisplayChanges); nothing
  // when changes cannot be watched.
  std::function<std::optional<std::uint64_t>()> displayRevision;
  // Injects receiver input and owns the virtual game controllers.
  std::shared_ptr<MacInputInjector> injector;
  // The screen, audio and encoders captures stand on.
  ScreenCaptureSystem capture;
  // The first frame id of each media stream of a session (0; tests start
  // near the wrap).
  std::uint32_t firstFrameID = 0;
  // How long a session waits for its capture to start (tests shorten it).
  std::chrono::nanoseconds captureStartLimit = std::chrono::seconds(10);
  // Serves admitted connections in place of the native media session
  // (tests of admission); empty: the native media session.
  EngineSessionRunner session;

  // 0.0.0.0:48300, the host's identity and trust store, the client id's
  // local store, the standard lease folder, the system's displays, screen
  // and audio.
  static EngineServerEnvironment standard();
};

class EngineServer final : public WorkerEngineServer {
 public:
  static constexpr std::uint16_t kPort = 48300;
  // Before its key is judged: sixteen connections, three from one address
  // (a player or receiver opens one at a time; four attacking addresses
  // leave a quarter of the places to others), 2 s to the first byte of the
  // ClientHello and the handshake's 6 s from the accept.
  static constexpr core::ZYLAdmissionPolicy::Limits kAdmission{16, 3, std::chrono::seconds(2),
                                                               std::chrono::seconds(6)};

  explicit EngineServer(EngineServerEnvironment environment = EngineServerEnvironment::standard());
  ~EngineServer() override;
  EngineServer(const EngineServer&) = delete;
  EngineServer& operator=(const EngineServer&) = delete;

  // Set before start().
  void setCallbacks(Callbacks callbacks) override;
  // Starts the listener; nothing when it runs already. Throws what keeps
  // the TLS parameters from being made, and
  // ZYLProtocolError::socket("Port TLS 48300 sedang dipakai atau tidak
  // tersedia") when the port cannot be bound.
  void start() override;
  // Stops the listener and any session and forgets arming and configuration.
  void stop() override;
  // "offline", "streaming", "starting" or "available", for discovery.
  std::string discoveryState() override;
  // The bound port while running.
  std::optional<std::uint16_t> port();

  // Configures a receiver session: the token is armed and consumed by the
  // next connection that presents it.
  void configure(std::uint64_t token, const StreamProfile& profile) override;
  // Arms a known receiver unless a session is configured or connected.
  void armForReceiver(std::uint64_t token, const StreamProfile& profile) override;
  // Forgets the armed token unless a session is configured or connected.
  void disarmReceiverIfIdle() override;
  bool hasArmedReceiver() override;
  bool hasActiveClient() override;
  bool hasConfiguredSession() override;
  // Takes a desktop session when its lease, display and profile check out
  // and no session is configured or connected; false changes nothing.
  bool configureDesktop(const DesktopEngineAuthorization& authorization, const StreamProfile& profile) override;
  // Ends exactly that desktop session; false changes nothing.
  bool stopDesktop(const std::string& session, const std::string& generation) override;
  std::optional<DesktopOwnership> desktopOwnership() override;
  // Ends the running session; arming and configuration stay.
  void stopActiveSession() override;
  // Forgets the configuration and ends the running session.
  void endConfiguredSession() override;

  // The volume (1.0 is 100 %) and mute of the profile, and of the running
  // capture.
  void updateAudio(float volume, bool muted) override;
  // Live change of the running session's video; without one the profile is
  // kept for the next session. `completion` may run on another thread.
  void updateVideo(const StreamProfile& profile, std::function<void(std::exception_ptr failure)> completion) override;
  // Drops a share of video datagrams for a while and reports, 8 s later on
  // another thread, whether the player asked for and announced a recovery;
  // at once without a streaming session.
  void runRecoveryProbe(std::uint32_t dropEvery, double delaySeconds, double durationSeconds,
                        std::function<void(RecoveryProbeReport report)> completion) override;

  TelemetryAccumulator& telemetry() override { return *telemetry_; }
  MacVirtualGamepadManager& gamepads() override { return environment_.injector->gamepads(); }
  void resetGamepads() override { environment_.injector->resetGamepads(); }

 private:
  friend class NativeSession;

  // On a handshake thread: the handshake, then the judgement of the key
  // before the connection waits for the queue.
  void handshake(platform::UniqueFd accepted, std::shared_ptr<ZYLTLSParameters> parameters, AdmissionPlace place);
  // Whether the peer's key may ask this port for a session at all: a
  // pinned receiver's, or the configured desktop player's from its address.
  bool authenticated(const std::string& address, const std::string& fingerprint);
  // Posts why a connection of a trusted peer was turned away, while the
  // server runs.
  void refused(const std::string& reason);
  // Notes a stranger turned away in the log, a line a second at most: an
  // attacker must not write the user's status line.
  void refusedStranger(const std::string& reason);
  // Connections from an address the server expects keep places of their own.
  bool expected(const std::string& address);
  // Queue only: decides on a connection whose handshake is done.
  void admit(std::shared_ptr<ZYLMediaTLSBridge> bridge);
  bool trustedReceiver(const std::string& address, const std::string& fingerprint) const;
  void handle(platform::UniqueFd socket, in_addr peer, const std::optional<DesktopEngineAuthorization>& desktop);

  // Forgets the arming when it is still `token`'s and shuts the session's
  // socket down; the desktop authorization stays.
  void failConfiguredSession(std::uint64_t token);
  // The same without the shutdown, for the session's own thread, which ends
  // the session itself and first lets what it wrote reach the player.
  // Answers the session's socket when the arming was `token`'s.
  std::shared_ptr<SessionSocket> clearArming(std::uint64_t token);
  void status(std::string text);
  // Posts status texts for as long as the server's callbacks exist; for
  // closures that may outlive a session.
  std::function<void(std::string)> statusReporter() const;
  // A receiver session started or ended for good, or a desktop session.
  void sessionEvent(const std::optional<DesktopEngineAuthorization>& desktop, bool started);
  // Posts to the main queue, dropped once the server is gone.
  void notify(std::function<void(const Callbacks&)> call);

  // The callbacks, shared with what is posted to the main queue; the
  // server's end lets go of them.
  struct Notifier {
    std::mutex lock;
    Callbacks callbacks;
  };

  const EngineServerEnvironment environment_;
  // Shared with the capture's callbacks, which may outlive a session by a frame.
  const std::shared_ptr<TelemetryAccumulator> telemetry_ = std::make_shared<TelemetryAccumulator>();
  const std::shared_ptr<Notifier> notifier_ = std::make_shared<Notifier>();

  std::mutex lock_;  // guards everything below
  std::unique_ptr<TCPListener> listener_;
  std::shared_ptr<ZYLTLSParameters> parameters_;  // of the running listener
  std::shared_ptr<SessionSocket> client_;         // the session's socket
  std::shared_ptr<ZYLMediaTLSBridge> mediaTLSBridge_;
  std::shared_ptr<ScreenCapture> capture_;
  std::shared_ptr<UDPMediaSender> mediaSender_;
  bool receiverUsesLocalCursor_ = false;
  bool running_ = false;
  std::uint64_t expectedToken_ = 0;
  bool sessionConfigured_ = false;
  std::optional<DesktopEngineAuthorization> desktopAuthorization_;
  StreamProfile profile_;
  std::shared_ptr<core::ZYLAdmissionPolicy> admission_;
  std::set<std::shared_ptr<ZYLMediaTLSBridge>> handshaking_;  // cancelled by stop()
  platform::Nanoseconds lastStrangerLog_{};
  std::size_t strangersSinceLog_ = 0;

  // Recovery probe reports wait here, off the session's queue; a report
  // still waiting when the server goes is never made.
  platform::SerialQueue reports_{"id.zylstream.engine.recovery"};
  // Capture starts run here. A start its session gave up on may outlive
  // the session; the group joins it after the sessions (queue_) are over.
  platform::TaskGroup captureStarts_;
  platform::SerialQueue queue_;
  // Last: closed (its threads joined) first, while the queue its handshakes
  // post to still exists. Shared with the admission's first-byte waits,
  // which may end after the server.
  std::shared_ptr<platform::TaskGroup> handshakes_ = std::make_shared<platform::TaskGroup>();
};

// The recovery probe's impairment: at least every second datagram, no
// negative or undefined delay, at least 0.1 s of it.
UDPMediaSender::VideoImpairment recoveryImpairment(std::uint32_t dropEvery, double delaySeconds,
                                                   double durationSeconds);

// Whether a stream profile serves exactly the granted desktop media: the
// same size, frame rate and bitrate, and "h264" or "hevc" as its codec.
bool matchesNativeDesktopMedia(const StreamProfile& profile, const smart::DesktopMediaProfile& media);

}  // namespace zyl::host
