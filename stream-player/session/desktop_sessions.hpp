#pragma once
// DesktopSessions: the player's manager of desktop sessions. One record
// (Context) per host computer the player connects to or views, keyed by the
// computer's id; every callback names the session by that id.
//
// Shared (create()); everything runs on the main queue: admission, the
// records, the callbacks and the request road (one MainTask per record,
// holding the manager weakly and its record strongly, re-checking after
// every await that the record is still the registered one). Callbacks may
// re-enter the manager. Engine threads reach only a record's mailbox, audio
// sink and fence, never the record, so records are destroyed on the main
// queue.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "smart-client/desktop/desktop_media_profile.hpp"
#include "smart-client/streams/smart_byte_stream.hpp"
#include "stream-core/device-services/discovery_responder.hpp"
#include "stream-core/local/incoming_stream_request.hpp"
#include "stream-core/receiver/opus_player.hpp"
#include "stream-core/receiver/receiver_records.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-player/extensions/extension_channel.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_pending.hpp"
#include "stream-player/local/player_listener.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/records/desktop_target.hpp"
#include "stream-player/records/player_streaming_preferences.hpp"

namespace zyl::smart {
class ZYLSmartAttempt;
class ZYLSmartBroker;
}  // namespace zyl::smart

namespace zyl::player {

// The player's main screen as media preparation reads it; the application
// answers from its toolkit's screen, tests with fixed values.
struct DisplayInfo {
  double maximumFramesPerSecond = 0;  // 0 or less: unknown
  double width = 0;                   // in points
  double height = 0;
  double backingScale = 1;  // pixels per point
};

// The running extension features of a session, owned by a higher layer;
// disposal closes them.
using DesktopExtensionsOpener = std::function<std::shared_ptr<ExtensionChannel>(
    const DesktopTarget&, std::uint16_t port, const ExtensionChannel::Names&, std::shared_ptr<smart::ZYLSmartSession>)>;

class SessionFeatures {
 public:
  virtual ~SessionFeatures() = default;
  virtual void close() = 0;
  // A picture was shown at `at` (monotonic clock).
  virtual void markFrame(platform::Nanoseconds at) = 0;
  // Pausing or resuming the session: input is released and no longer
  // captured, observers are told, and the transition is queued to the host.
  virtual void setPaused(bool paused) = 0;
};

class DesktopSessions : public std::enable_shared_from_this<DesktopSessions> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  class Context;
  using Json = platform::Json;
  using Engine = host::ZYLStreamEngine;
  using Record = std::shared_ptr<Context>;
  template <class T = void>
  using Task = platform::MainTask<T>;

  // Most records at once; a further request is answered "Host sibuk".
  static constexpr std::size_t kRecordLimit = 8;
  // The time a host has to answer a request, on the monotonic clock.
  static constexpr std::chrono::seconds kAnswerTime{60};

  static std::shared_ptr<DesktopSessions> create(std::uint16_t port);
  DesktopSessions(Passkey, std::uint16_t port) : port(port) {}
  DesktopSessions(const DesktopSessions&) = delete;
  DesktopSessions& operator=(const DesktopSessions&) = delete;
  ~DesktopSessions();

  // Callbacks, replaced by the workspace after creation.
  std::function<void()> localChanged = [] {};
  std::function<PlayerStreamingPreferences()> localPreferences = [] { return PlayerStreamingPreferences{}; };
  const std::uint16_t port;  // the player's own listener
  std::function<void(const std::string& id, const std::string& name)> ready = [](auto&, auto&) {};
  std::function<void(const std::string& id, const std::string& text)> changed = [](auto&, auto&) {};
  std::function<void(const std::string& id, const std::string& text)> ended = [](auto&, auto&) {};
  // When set, media preparation takes the decoder capabilities from it:
  // display width, height, maximum refresh rate, HDR display.
  std::function<core::ZYLReceiverMediaCapabilities(std::int64_t, std::int64_t, std::int64_t, bool)>
      decoderCapabilities;
  // Whether this device's codec inspection is still running (any thread);
  // none: the stored inspection's own state, unless decoderCapabilities is set.
  std::function<bool()> codecsInspecting;
  std::function<void(const std::string& id, std::shared_ptr<SessionFeatures>)> featuresChanged = [](auto&, auto) {};
  // The text and an action that repeats the same request.
  std::function<void(const std::string& text, std::function<void()> retry)> smartPreflightFailed = [](auto&, auto) {};
  // The main screen; none without one.
  std::function<std::optional<DisplayInfo>()> mainScreen = [] { return std::optional<DisplayInfo>(); };
  // While set, every request is ignored.
  bool quitting = false;
  // Opens a session's extension channel; unset, ExtensionChannel::open.
  DesktopExtensionsOpener openExtensions;
  // The audio player of a local smart session: stereo PCM to the system's
  // output (tests give their own output).
  std::function<std::shared_ptr<core::ZYLOpusPlayer>()> smartAudioPlayer = [] {
    return std::make_shared<core::ZYLOpusPlayer>(core::ZYLOpusPlayer::PCMChannels{2});
  };

  // The road's steps that the neighbouring operations run. Each is used
  // when set; unset, the operation fails with ZYLSmartError "unavailable"
  // until it is built.
  struct Steps {
    std::function<Task<>(Record, PlayerStreamingPreferences, std::optional<host::ZYLLocalPending>)> prepareMedia;
    std::function<Task<>(Record, smart::DesktopMediaProfile, std::optional<host::ZYLLocalPending>)> snapshotMedia;
    std::function<Task<>(std::shared_ptr<core::ZYLDeviceIdentity>, std::shared_ptr<host::ZYLLocalStore>,
                         std::shared_ptr<core::ZYLTrustStore>)>
        startLocal;
    std::function<Task<Json>(Record, Json, std::optional<platform::Nanoseconds>)> control;
    std::function<void(Context&, const Json&)> acceptStatus;
    std::function<Task<>(Record)> startSmart;
    std::function<Task<>(Record, std::optional<platform::Nanoseconds>)> observe;
    std::function<void(Context&)> checkResume;
    std::function<Task<>(Record)> startFeatures;
    std::function<void(Context&)> advanceInternet;
  } steps;

  // Admits a request for `target`; the outcome arrives through the callbacks.
  void request(DesktopTarget target, smart::DesktopMediaProfile media,
               std::optional<PlayerStreamingPreferences> preferences, std::optional<host::ZYLLocalPending> intent);
  // Releases everything the record holds without telling the host; neither
  // removes it nor reports. Safe to repeat.
  void dispose(Context& record);

  // Ending sessions. stop() and cancel() return at once; the host is told
  // in the record's task. All of them are safe inside any callback.
  void stop(const std::string& id);
  void cancel(const std::string& id);
  // Removes a record whose stop the host never confirmed; false otherwise.
  bool dismissUnconfirmed(Context& record);
  // Stops the player's listener and discovery answers and disposes every
  // record without telling any host. Sets `quitting` first.
  void shutdown();
  // Withdraws the target's pending first-stream consent at the host; best
  // effort, never fails, never reports.
  static Task<> cancelFirstLocal(DesktopTarget target);

  // Pauses or resumes a session's media: frames dropped, audio muted,
  // running features told.
  void pause(const std::string& id, bool paused);
  // A smart session's input came back from a network change: its features
  // are dropped until the next frame, and the user is told.
  void recoverInput(Context& record);
  // Carries one negotiation document of the record's local smart session to
  // the host and answers the host's document.
  Task<Json> exchangeSmart(Record record, Json frame);

  // The record registered under a computer id, if any.
  Record context(const std::string& id) const;
  std::size_t count() const { return contexts_.size(); }
  // The registered records' ids, in insertion order.
  std::vector<std::string> ids() const;

  // What the loaded WebRTC library offers media preparation: its codec mask,
  // none when no library is available. Called off the main queue: every
  // look verifies the library again.
  std::function<std::optional<std::uint16_t>()> smartLibrary = defaultSmartLibrary;
  static std::optional<std::uint16_t> defaultSmartLibrary();
  // The clock an internet client's last healthy refresh is aged on.
  std::function<double()> uptime = platform::uptimeSeconds;

  // Neighbouring operations of the road (each in its own source file).
  // The media of a request with streaming preferences: the host's snapshot
  // (asked again while the host still checks its codecs), then
  // chooseMedia().
  Task<> prepareMedia(Record record, PlayerStreamingPreferences preference, std::optional<host::ZYLLocalPending> intent);
  // The media of `snapshot` for `preferred`, the checked profile of
  // `preference`: the engine, source, media, decoder, smart media and the
  // host's extension offer written into the record.
  Task<> chooseMedia(Record record, PlayerStreamingPreferences preference, smart::DesktopMediaProfile preferred,
                     Json snapshot, std::optional<host::ZYLLocalPending> intent);
  // The host's connection snapshot for `profile`, past the sign-in step and
  // the engine's check; a "codec_pending" reply comes back unchecked.
  Task<Json> localSnapshot(Record record, smart::DesktopMediaProfile profile);
  // The media of a request without preferences: the snapshot for `profile`,
  // then snapshotChoice().
  Task<> snapshotMedia(Record record, smart::DesktopMediaProfile profile, std::optional<host::ZYLLocalPending> intent);
  // The requested profile capped to the snapshot's source and ceilings, as
  // the engine's "session_media" answers it, written into the record.
  Task<> snapshotChoice(Record record, Json snapshot, smart::DesktopMediaProfile requested,
                        std::optional<host::ZYLLocalPending> intent);
  // Starts the player's own listener, its local access handler and, on a
  // fixed port, the discovery responder; later calls wait for the first
  // start, whose identity and stores stay in force.
  Task<> startLocal(std::shared_ptr<core::ZYLDeviceIdentity> identity, std::shared_ptr<host::ZYLLocalStore> store,
                    std::shared_ptr<core::ZYLTrustStore> tlsStore);
  // Where the listener listens: every interface when empty (tests keep to
  // loopback).
  std::string listenAddress;
  // What startLocal made; none before it (or after a failed start).
  std::shared_ptr<PlayerListener> localListener() const { return listener_; }
  std::shared_ptr<core::ZYLDiscoveryResponder> localDiscovery() const { return discovery_; }
  // The handler the local request windows list and decide requests with.
  std::shared_ptr<host::ZYLLocalAccess> localAccess() const { return localAccess_; }
  // One desktop document to the host and its reply: checked, then carried
  // over the local network or the internet session's WebRTC connection.
  Task<Json> control(Record record, Json document, std::optional<platform::Nanoseconds> terminalDeadline);
  // The local network's route: one pinned TLS connection per document.
  Task<Json> lanControl(Record record, Json document, std::optional<platform::Nanoseconds> terminalDeadline);
  // The internet route over a "control" stream that `streams` opens (the
  // WebRTC session's): pinned TLS, one request line, one reply line.
  using StreamSource = std::function<std::shared_ptr<smart::ZYLSmartByteStream>(const std::string& kind)>;
  Task<Json> rtcControl(Record record, Json document, StreamSource streams);
  // The connection time-out and watchdog delay of a local exchange started
  // at `now`; none when the terminal deadline leaves no time.
  struct LanTimes {
    platform::Nanoseconds connect;
    platform::Nanoseconds watchdog;
  };
  static std::optional<LanTimes> lanTimes(platform::Nanoseconds now,
                                          std::optional<platform::Nanoseconds> terminalDeadline);
  // Takes a host's lease into the record: checks, stores an approval,
  // reports waiting, ends the session on a terminal status.
  void acceptStatus(Context& record, const Json& reply);
  // Ends the session on a terminal status: disposed of, unregistered, its
  // ending reported.
  void finish(Context& record, const std::string& status);
  Task<> startSmart(Record record);
  Task<> observe(Record record, std::optional<platform::Nanoseconds> terminalDeadline);
  // Fails with ZYLSmartError "source_changed" unless a reconnect resumes
  // the same source with the same engine.
  void checkResume(Context& record);
  Task<> startFeatures(Record record);
  // Sends the binding of an internet record that holds its lease, offer
  // descriptor and media document to its attempt, once: a no-op without
  // them; CancellationError for a record no longer live; the target's check
  // throws. The attempt hears it off the main queue; a failure there fails
  // the session ("Koneksi terputus").
  void advanceInternet(Context& record);

  // Internet sessions (internet_sessions.cpp). The coordinator of the
  // player's internet access requests calls these on the main queue and
  // names a session by its access request id afterwards.
  //
  // The access request of `peer` started with `attempt`: checks the
  // attempt's identity and registers the session under "internet:" + the
  // peer's id. Throws ZYLSmartError "internet_player_identity" (nothing
  // registered), DesktopWire::Failure "invalid_request" for a bad
  // "remaining_ms", and the attempt's and the session's errors.
  void requestInternet(const InternetDevice& peer, std::shared_ptr<smart::ZYLSmartAttempt> attempt,
                       std::shared_ptr<smart::ZYLSmartBroker> broker, std::shared_ptr<InternetClient> client,
                       std::shared_ptr<core::ZYLDeviceIdentity> identity, std::shared_ptr<core::ZYLTrustStore> store,
                       std::string localID, PlayerStreamingPreferences quality, int inputs,
                       std::optional<Json> intent);
  // The host's offer descriptor: stored (a later one replaces it), then the
  // binding is advanced. Throws ZYLSmartError "attempt_not_found" at once;
  // the task carries the advance's errors.
  Task<> offerInternet(const std::string& accessID, Json descriptor);
  // The broker reported the access request active: only once the binding
  // was sent, and not yet bound, the lease is checked again and the WebRTC
  // session bound to `transcript`. Throws ZYLSmartError
  // "internet_permission" when no session (or media runtime) is ready for
  // it, CancellationError for a session closing or no longer registered,
  // else the check's and the binding's errors.
  void bindInternet(const std::string& accessID, const Json& transcript);
  // The access request ended: tears the session down and reports
  // "Koneksi terputus", unless the host already ended it or it is stopping.
  void internetEnded(const std::string& accessID);
  // The engine's judgement of a host snapshot; a busy host is
  // DesktopRequestFailure::busy.
  static void checkSnapshot(const Json& snapshot, const std::string& host, bool windowsSignIn);

  // The "requestSession" document of a record about to submit.
  static Json sessionRequest(const Context& record);
  // The configuration of the local smart session of a record that holds
  // its lease and media document, at `now`:
  // ZYLSmartError "local_rtc_expired" under 1 ms before the deadline, before
  // the lease is read; DesktopWire::Failure for a lease, media document or
  // source it cannot read.
  static Json smartConfiguration(const Context& record, platform::Nanoseconds now);

 private:
  // The listener for host-initiated streams, its local access handler over
  // the player's store of pairs, and the discovery responder.
  std::shared_ptr<PlayerListener> listener_;
  std::shared_ptr<core::ZYLDiscoveryResponder> discovery_;
  Task<> listenerStart_;
  std::shared_ptr<host::ZYLLocalAccess> localAccess_;
  std::shared_ptr<host::ZYLLocalStore> localStore_;

  // The records in insertion order; a replaced record keeps its place.
  std::vector<std::pair<std::string, Record>> contexts_;

  bool current(const Context& record) const;
  // The record may still act and report: registered, not ending.
  bool live(const Context& record) const;
  // The manager behind `weak` while `record` is live; a cancellation otherwise.
  static std::shared_ptr<DesktopSessions> liveManager(const std::weak_ptr<DesktopSessions>& weak,
                                                      const Context& record);
  void put(const std::string& id, Record record);
  void remove(const Context& record);
  void fail(Context& record, const std::string& text);
  Record makeRecord(const DesktopTarget& target, std::optional<int> inputs);

  // The local smart session (local_smart_start.cpp, smart_exchange.cpp).
  static Task<> smartStart(std::weak_ptr<DesktopSessions> weak, Record record);
  void createSmart(const Record& record);
  void deliverFrame(const Record& record, const core::ZYLVideoFrame::Ptr& frame);
  // Shows a smart session's frame that passed its gates: the first makes
  // the session active and ready (the source named, else `fallbackName`)
  // and starts its features; later ones restart features that went away.
  void showSmartFrame(const Record& record, const core::ZYLVideoFrame::Ptr& frame, std::string_view fallbackName);
  static void smartEvent(const std::weak_ptr<DesktopSessions>& weak, const std::weak_ptr<Context>& record,
                         const Json& event);
  void smartEnded(const Record& record);
  static Task<> finalWord(std::weak_ptr<DesktopSessions> weak, Record record, platform::Nanoseconds deadline);
  static Task<Json> smartExchange(std::weak_ptr<DesktopSessions> weak, Record record, Json frame);
  // Internet sessions (internet_sessions.cpp).
  Record internetRecord(const std::string& accessID) const;
  static void internetEvent(const std::weak_ptr<DesktopSessions>& weak, const std::weak_ptr<Context>& record,
                            const Json& event, const InternetDevice& peer, const std::shared_ptr<InternetClient>& client,
                            const PlayerStreamingPreferences& quality);
  // The manager while `record` is still its registered, unclosed record;
  // else CancellationError. Each step of a task that may outlive either.
  static std::shared_ptr<DesktopSessions> usable(const std::weak_ptr<DesktopSessions>& weak, const Context& record);
  static Task<> internetRoad(std::weak_ptr<DesktopSessions> weak, Record record, InternetDevice peer,
                             std::shared_ptr<InternetClient> client, PlayerStreamingPreferences quality);
  static Task<> preflightInternet(std::weak_ptr<DesktopSessions> weak, Record record, InternetDevice peer,
                                  std::shared_ptr<InternetClient> client, PlayerStreamingPreferences quality);
  void preflightFailed(Context& record, std::exception_ptr error);
  void deliverInternetFrame(const Record& record, const core::ZYLVideoFrame::Ptr& frame);
  bool bindingDue(Context& record) const;
  static Task<> sendBinding(std::weak_ptr<DesktopSessions> weak, Record record);
  static Task<> bindingOrFail(std::weak_ptr<DesktopSessions> weak, Record record);
  // Ending (session_end.cpp).
  static Task<> stopTask(std::weak_ptr<DesktopSessions> weak, Record record, std::string id);
  static Task<> cancelTask(std::weak_ptr<DesktopSessions> weak, Record record);

  static Task<Json> controlTask(std::weak_ptr<DesktopSessions> weak, Record record, Json document,
                                std::optional<platform::Nanoseconds> terminalDeadline);
  static Task<Json> lanTask(std::weak_ptr<DesktopSessions> weak, Record record, Json document,
                            std::optional<platform::Nanoseconds> terminalDeadline);
  static Task<Json> rtcTask(std::weak_ptr<DesktopSessions> weak, Record record, Json document,
                            StreamSource streams);
  static Task<> watch(std::weak_ptr<DesktopSessions> weak, Record record,
                      std::optional<platform::Nanoseconds> terminalDeadline);
  // Whether this device's inspection still runs: it may read the stored
  // inventory, so callers run it off the main queue.
  std::function<bool()> ownInspection() const;
  static Task<> prepareTask(std::weak_ptr<DesktopSessions> weak, Record record, PlayerStreamingPreferences preference,
                            std::optional<host::ZYLLocalPending> intent);
  static Task<> chooseTask(std::weak_ptr<DesktopSessions> weak, Record record, PlayerStreamingPreferences preference,
                           smart::DesktopMediaProfile preferred, Json snapshot,
                           std::optional<host::ZYLLocalPending> intent);
  static Task<Json> snapshotTask(std::weak_ptr<DesktopSessions> weak, Record record,
                                 smart::DesktopMediaProfile profile);
  static Task<> snapshotMediaTask(std::weak_ptr<DesktopSessions> weak, Record record,
                                  smart::DesktopMediaProfile profile, std::optional<host::ZYLLocalPending> intent);
  static Task<> choiceTask(std::weak_ptr<DesktopSessions> weak, Record record, Json snapshot,
                           smart::DesktopMediaProfile requested, std::optional<host::ZYLLocalPending> intent);
  static Task<> road(std::weak_ptr<DesktopSessions> weak, Record record, smart::DesktopMediaProfile media,
                     std::optional<PlayerStreamingPreferences> preferences, std::optional<host::ZYLLocalPending> intent);
  void roadFailed(const Record& record, std::exception_ptr error, std::function<void()> retry);

  // The listener's side (each in its own source file).
  static Task<> startLocalTask(std::weak_ptr<DesktopSessions> weak, std::shared_ptr<core::ZYLDeviceIdentity> identity,
                               std::shared_ptr<host::ZYLLocalStore> store,
                               std::shared_ptr<core::ZYLTrustStore> tlsStore);
  static Task<> startListener(std::shared_ptr<PlayerListener> listener);
  static Task<> startDiscovery(std::weak_ptr<DesktopSessions> weak, std::string deviceID);
  // The two kinds of exchange the listener hands over.
  PlayerListener::Exchange exchanges();
  static Task<Json> localLine(std::weak_ptr<DesktopSessions> weak, Json envelope, std::string key,
                              std::string address);
  static Task<PlayerListener::HttpReply> receiverRequest(std::weak_ptr<DesktopSessions> weak,
                                                         DesktopHTTP::Request request,
                                                         PlayerListener::Connection connection);
  // The native stream a host starts by calling the listener back
  // (native_callback.cpp): the first waiting record the peer's certificate
  // is pinned for; the POST's steps; the receiver of a record and what its
  // callbacks reach on the main queue.
  Record callbackRecord(const std::string& fingerprint, const std::string* hostID = nullptr,
                        const std::string* clientID = nullptr) const;
  static Task<PlayerListener::HttpReply> nativeCallback(std::weak_ptr<DesktopSessions> weak, Json document,
                                                        PlayerListener::Connection connection,
                                                        platform::Nanoseconds accepted);
  void makeReceiver(const Record& record, const Json& document, const std::string& hostAddress);
  void deliverNative(const Record& record, const core::ZYLVideoFrame::Ptr& frame);
  void receiverState(const Record& record, core::ZYLReceiverRuntimeState state, const std::string& text);
  // Turns the streams hosts committed into session requests.
  void consumeLocalStreams(std::shared_ptr<core::ZYLDeviceIdentity> identity,
                           std::shared_ptr<core::ZYLTrustStore> tlsStore);
  static Task<> committedStream(std::weak_ptr<DesktopSessions> weak, host::ZYLLocalRecord record,
                                host::ZYLLocalPending request, std::shared_ptr<core::ZYLDeviceIdentity> identity,
                                std::shared_ptr<core::ZYLTrustStore> tlsStore);

 public:
  // The target of a committed stream from `record`, the refreshed trust
  // record of its host.
  static DesktopTarget localStreamTarget(const host::ZYLLocalRecord& record,
                                         std::shared_ptr<core::ZYLDeviceIdentity> identity,
                                         std::shared_ptr<core::ZYLTrustStore> tlsStore,
                                         std::shared_ptr<host::ZYLLocalStore> localStore);
};

}  // namespace zyl::player
