#pragma once
// The host's broker for desktop sessions that players request. It keeps one
// record per request, checks every request document against the desktop
// vocabulary, answers with the reply document the player polls, carries
// approved requests through the engine start and stop operations the host
// service installs, and ends them when the player, the host user, the
// engine, lost trust, a changed display or expiry say so.
//
// Reached from the local control connections, from internet sessions, from
// the host's lifecycle queue (tick every 250 ms) and from the user
// interface. One recursive lock serialises everything: each public
// operation holds it for its whole run, including its calls into the hooks,
// so a hook may call back into the service on the same thread but must not
// wait for work that needs the lock on another thread. The start and stop
// hooks may complete at once or later from any thread; a late completion
// takes the lock itself and does nothing when its request was replaced or
// the service is gone. `changed` always runs later on the main queue,
// never under the lock.
//
// Owned through a shared_ptr (create()); completions and notifications
// hold it weakly.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"
#include "stream-host/desktop-broker/desktop_host_lease.hpp"
#include "stream-host/desktop-broker/stream_engine.hpp"
#include "stream-host/desktop/desktop_display_geometry.hpp"
#include "stream-host/desktop/desktop_engine_authorization.hpp"
#include "stream-host/desktop/desktop_host_peer.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-host/desktop/mac_desktop_input.hpp"

namespace zyl::host {

class DesktopHostService : public std::enable_shared_from_this<DesktopHostService> {
 public:
  using Json = platform::Json;

  // Uptime in nanoseconds.
  using Clock = std::function<std::uint64_t()>;
  // The desktop source offered now; throws when there is none.
  using Source = std::function<DesktopDisplayGeometry()>;
  // Another host activity makes desktop sessions impossible.
  using Occupied = std::function<bool()>;
  // The peer is still trusted (its local pairing or internet route holds).
  using Trusted = std::function<bool(const DesktopHostPeer&)>;
  using SelectedEngine = std::function<ZYLStreamEngine()>;
  // Makes an authorization known to the engine worker, or withdraws it; throws.
  using Publish = std::function<void(const DesktopEngineAuthorization&)>;
  using Fence = std::function<void(const DesktopEngineAuthorization&)>;
  // The source geometry for a reconciliation; nothing when none is configured.
  using SourceGeometry = std::function<std::optional<DesktopDisplayGeometry>()>;

  // true: media started; false: refused or failed; nothing: abandoned.
  using StartCompletion = std::function<void(std::optional<bool>)>;
  using StopCompletion = std::function<void(bool)>;

  // What the host service installs after creation.
  struct Hooks {
    // Starts media for an approved lease.
    std::function<void(const DesktopHostLease&, StartCompletion)> start;
    // Stops the media of a lease.
    std::function<void(const DesktopHostLease&, StopCompletion)> stop;
    // Something visible changed (main queue).
    std::function<void()> changed;
    // Closes the smart-engine effects of an authorization generation.
    std::function<void(const std::string& generation)> smartFence;
    // One local WebRTC negotiation step of a smart lease: the exchange, the
    // lease, the peer's key fingerprint; throws.
    std::function<Json(const Json& exchange, const DesktopHostLease&, const std::string& fingerprint)> smartExchange;
    // The input device mask the host can offer now; none installed: 0.
    // Asked under the lock, which the window takes too: it answers from
    // what is already known and never waits for the engine worker.
    std::function<int()> availableInputs;
    // The input state of an approved lease with a granted input mask.
    std::function<std::unique_ptr<MacDesktopInput>(const DesktopHostLease&)> makeInput;
    // Codec bits the smart engine can encode for a profile; none installed:
    // defaultSmartMask.
    std::function<std::uint16_t(const RuntimeCodecProfile&)> smartMask;
  };

  // What usually comes from the system.
  struct Settings {
    Clock clock;                    // none: the monotonic uptime
    SelectedEngine selectedEngine;  // none: the choice in the standard user defaults
    // Where the default publish and fence write lease files, and the
    // displays whose refresh rate bounds native media; none: the standard one.
    std::optional<DesktopLeaseEnvironment> leases;
    Publish publish;  // none: DesktopEngineAuthorization::publish in `leases`
    Fence fence;      // none: DesktopEngineAuthorization::fence in `leases`
  };

  static constexpr std::uint16_t kEnginePort = 48300;
  static constexpr std::size_t kEntryLimit = 64;
  static constexpr std::uint64_t kDecisionTime = 60'000'000'000;  // ns a pending request waits
  // The longest a binding waits for its session's start: the player gives
  // up on a reply after 6 s, and a waiting binding holds an input permit.
  static constexpr std::chrono::seconds kBindingWait{6};

  static std::shared_ptr<DesktopHostService> create(std::string hostID, Source source, Occupied occupied,
                                                    Trusted trusted, Settings settings = {});
  ~DesktopHostService();
  DesktopHostService(const DesktopHostService&) = delete;
  DesktopHostService& operator=(const DesktopHostService&) = delete;

  // What the smart engine offers while its session library cannot be
  // loaded: nothing.
  static std::uint16_t defaultSmartMask(const RuntimeCodecProfile& profile);

  void install(Hooks hooks);
  // Set while the host shuts down: every request is refused, and the next
  // reconciliation revokes what is live.
  void setClosing(bool closing);
  bool closing() const;

  // Answers one desktop control document of `peer`. `hostConsent`: the host
  // user already consented to this internet request; `localInputs`: the
  // input device mask a local player asks for. Every failure becomes an
  // error document {"product", "protocolVersion", "desktopVersion",
  // "status": word}.
  Json handle(const Json& document, const DesktopHostPeer& peer, bool hostConsent, int localInputs) noexcept;
  // Every request (reconciled first when asked).
  std::vector<DesktopHostLease> snapshots(bool reconciling);
  // A request is pending or approved.
  bool busy() const;
  // The codec bits the smart engine can encode for `profile` now.
  std::uint16_t smartMask(const RuntimeCodecProfile& profile) const;

  // The host user's decision on a pending request of a local peer, or of
  // the internet `peer`. `inputs`: the devices to grant; nothing grants
  // what was asked and is available. Throws DesktopWire::Failure invalid
  // for an unknown, foreign, untrusted or decided request, unsupported for
  // devices not asked for or not available.
  void decideLocal(const std::string& requestID, bool approve, std::optional<int> inputs);
  void decideInternet(const std::string& requestID, const DesktopHostPeer& peer, bool approve,
                      std::optional<int> inputs);

  // Media may still start for the lease (after reconciling).
  bool canStart(const DesktopHostLease& lease);
  // The native start document for the player: the reply plus "hostAddress"
  // and "hostPlatform". Throws DesktopWire::Failure invalid when the lease
  // may no longer start, or the document check's failure.
  Json callback(const DesktopHostLease& lease, const std::string& hostAddress);
  // The smart-engine grant: the reply. Throws like callback().
  Json grant(const DesktopHostLease& lease);

  // The periodic step: reconciles with `sourceGeometry` when a request is live.
  void tick(const SourceGeometry& sourceGeometry);
  // The engine's session of that authorization generation ended.
  void engineEnded(const std::string& generation);
  // The host user stops a session; `completion` learns whether it stopped
  // (at once, under the lock, when that is already known).
  void stopLocal(const std::string& session, const std::string& generation, StopCompletion completion);
  // A stream intent ended: its requests are cancelled or revoked.
  void cancelIntent(const std::string& intent);
  // The local pairing of that key fingerprint was withdrawn.
  void fenceLocalPeer(const std::string& key);

  // Input channels (desktop_host_input.cpp). Each runs under the lock,
  // including its call into the session's input state.
  //
  // Binds a channel by its first frame: the binding document, the key
  // fingerprint and the address of the channel's peer. The session must be
  // approved for exactly that peer and receiver, not stopping and with
  // input. A player binds as soon as its stream shows, which may be before
  // the engine's start is confirmed here: the binding then waits for the
  // confirmation, until the session's start deadline (60 s after its
  // request) and at most kBindingWait. Returns the ticket later frames
  // quote and the reply. Throws DesktopWire::Failure (invalid for a session
  // that does not qualify, or whose start did not come) or the input
  // state's MacDesktopInputError. Since it may wait, never call it with the
  // service's lock held.
  std::pair<DesktopInputTicket, Json> bindInput(const Json& document, const std::string& key,
                                                const std::string& address);
  // One later frame of a bound channel; the session is found again for it,
  // so a session that began to stop refuses it. Throws like bindInput().
  Json inputCommand(const DesktopInputTicket& ticket, const Json& document, const ExtensionWire::Header& header);
  // The channel of `ticket` ended; its session's input lets go of it.
  void inputEnded(const DesktopInputTicket& ticket);
  // The granted input mask to send with a reply of handle() to `peer`:
  // only for an approved reply of that peer's own request.
  std::optional<int> localInputGrant(const Json& reply, const DesktopHostPeer& peer);

 private:
  // A test host whose user is asked about paired players' requests too.
  friend struct DesktopHostServiceTestAccess;

  struct Entry;
  using EntryPointer = std::shared_ptr<Entry>;

  DesktopHostService(std::string hostID, Source source, Occupied occupied, Trusted trusted, Settings settings);

  // Request handling (desktop_host_requests.cpp); these throw.
  Json dispatch(const Json& document, const DesktopHostPeer& peer, bool hostConsent, int localInputs);
  Json requestSession(const Json& document, const DesktopHostPeer& peer, bool hostConsent, int inputs);
  Json requestStatus(const Json& document, const DesktopHostPeer& peer, bool cancel);
  Json stopSession(const Json& document, const DesktopHostPeer& peer);
  Json localRtcExchange(const Json& document, const DesktopHostPeer& peer);
  bool admitted(const smart::DesktopMediaProfile& media, const DesktopDisplayGeometry& geometry,
                ZYLStreamEngine engine) const;

  // Life of a request (desktop_host_lifecycle.cpp).
  void approveEntry(const EntryPointer& entry, std::optional<int> inputs);
  void decide(const EntryPointer& entry, bool approve, std::optional<int> inputs);
  void startCompleted(const EntryPointer& entry, const DesktopHostLease& lease, std::optional<bool> result);
  void beginStop(const EntryPointer& entry, DesktopLeaseState end);
  void stopCompleted(const EntryPointer& entry, const DesktopHostLease& lease, bool fenced, bool ok);
  void reconcile();
  void reconcile(const SourceGeometry& sourceGeometry);
  // A live entry ends: a pending one at once, an approved one through its stop.
  void finish(const EntryPointer& entry, DesktopLeaseState end);

  // Shared pieces (desktop_host_service.cpp).
  Json message(const Entry& entry) const;
  static Json error(std::string_view code);
  EntryPointer find(const std::string& requestID) const;
  // The first entry authorized with that session and generation (of `peer`
  // when given).
  EntryPointer authorized(const std::string& session, const std::string& generation, const DesktopHostPeer* peer) const;
  // The entry of a ticket: authorized for its session and generation, to a
  // peer with its key.
  EntryPointer ticketed(const DesktopInputTicket& ticket) const;
  // The entry the lease was taken of, while it may still start.
  EntryPointer startable(const DesktopHostLease& lease);
  // The same, for a caller that has just reconciled under the same lock.
  EntryPointer reconciledStartable(const DesktopHostLease& lease) const;
  // A copy to walk while hooks may add or remove entries.
  std::vector<EntryPointer> all() const { return entries_; }
  DesktopHostLease snapshot(const Entry& entry) const;
  int availableInputs() const;
  void notify();

  mutable std::recursive_mutex lock_;
  // Told of every change notify() reports; a waiting binding watches it.
  std::condition_variable_any entriesChanged_;
  const std::string hostID_;
  const Clock clock_;
  const Source source_;
  const Occupied occupied_;
  const Trusted trusted_;
  const SelectedEngine selectedEngine_;
  const DesktopLeaseEnvironment leases_;
  const Publish publish_;
  const Fence fence_;
  std::vector<EntryPointer> entries_;  // in arrival order; at most kEntryLimit
  bool closing_ = false;
  // Paired local players are approved at once unless a test host asks.
  bool askLocal_ = false;
  Hooks hooks_;
};

}  // namespace zyl::host
