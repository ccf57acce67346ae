#pragma once
// One local desktop session of this player toward one discovered desktop
// host it is paired with: the fields every operation of the session shares,
// its creation, the pinned dial that opens each control connection, the
// fence and the media-ready mark. The start, request exchange, status,
// smart-engine, acknowledgement and stop operations of the session build on
// these fields.
//
// Concurrency, for every operation of the session. A session is shared_ptr
// owned (create()) and made for one attempt. Every operation blocks its
// caller and takes a trailing std::stop_token: a stop requested before or
// during a wait ends it with platform::CancellationError (receiverInfo,
// acknowledge and stop() say how they differ). One std::mutex
// guards the mutable fields and is held only between waits: never across a
// dial, a send or receive, platform::sleepFor, the permission's permits()
// or checkTrust(). Operations may interleave at their waits, so a check that
// follows a wait reads the fields again under the mutex. Deadlines run on
// platform::monotonicNow(). The permission guards its own flags under its
// own lock (local_desktop_permission.hpp); the mutex here is never held
// while it is asked.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-core/desktop-session/local_desktop_end.hpp"
#include "stream-core/device-services/bound_desktop_session.hpp"
#include "stream-core/desktop-session/local_desktop_lease.hpp"
#include "stream-core/desktop-session/local_desktop_permission.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/local/incoming_stream_request.hpp"
#include "stream-core/local/local_desktop_media.hpp"
#include "stream-core/local/local_incoming_stream.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-core/protocol/zyl_apple_local.h"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core {

class ZYLLocalDesktopSession : public std::enable_shared_from_this<ZYLLocalDesktopSession> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  using Duration = std::chrono::nanoseconds;
  using End = ZYLLocalDesktopEnd;
  using MediaError = ZYLLocalDesktopMediaError;
  // Opens one new control connection to the host within the time-out;
  // closing it is the caller's business.
  using Dial = std::function<std::shared_ptr<ZYLSecureConnection>(Duration timeout, std::stop_token stop)>;
  using DecodeEvidence = std::function<std::vector<ZYLDeviceCodecResult>()>;
  using SmartCodecMask = std::function<std::uint16_t()>;

  // What the follow-up of a Windows sign-in session resumes with: the
  // chosen source's bytes and whether the smart engine carried it.
  using UnlockedSession = std::pair<std::string, bool>;

  // The session's parts, for a caller that makes them itself.
  struct Parts {
    ZYLDiscoveredHost host;
    std::string localID;
    std::string localName;
    std::string localKey;
    std::shared_ptr<ZYLLocalDesktopPermission> permission;  // required
    DecodeEvidence decodeEvidence;  // empty: the stored probe rows of this device
    std::optional<ZYLLocalFirstStream> firstStream;
    std::shared_ptr<ZYLLocalIncomingStream> incoming;
    SmartCodecMask smartCodecMask;  // empty: the smart engine is unavailable (0)
    std::shared_ptr<const ZYLDeviceIdentity> smartIdentity;  // may be null
    Dial dial;  // required
  };

  // A session toward `host` for the pair `peer` stored in `store`, made
  // from the permission of that pair (observing the store's changes) and
  // the pinned dial below. `incoming`, when given, is the host's offered
  // stream that this session answers. Throws
  // ZYLSecurityError::staleAuthorization when the offered stream is no
  // longer current, is for another host or for a pair that no longer
  // matches; ZYLControlError::invalidRequest for a record of another host,
  // not this player's, revoked or without the host's revision, a host
  // whose operating system is not "windows", "macos", "linux" or "android"
  // or whose address is not dotted IPv4, and a local id (1 to 128 bytes),
  // name (1 to 120 bytes) or fingerprint (64 lower-case hex) out of form.
  // A failed creation leaves no observer behind.
  //
  // The dial connects to the host's address and control port with
  // `identity`, accepting only a certificate whose fingerprint is the
  // record's key (else ZYLDevicePairingError::targetChanged inside the
  // handshake) while the permission's checkTrust() holds; a refused
  // handshake fails with the connection's error, port 0 with
  // ZYLSecureTransportError::invalidPort.
  static std::shared_ptr<ZYLLocalDesktopSession> create(ZYLDiscoveredHost host, const ZYLLocalTrustRecord& peer,
                                                        std::string_view localID, std::string_view localName,
                                                        std::shared_ptr<const ZYLDeviceIdentity> identity,
                                                        std::shared_ptr<ZYLTrustStore> store,
                                                        std::optional<ZYLLocalFirstStream> firstStream = std::nullopt,
                                                        std::shared_ptr<ZYLLocalIncomingStream> incoming = {});
  // From parts; a missing permission or dial is invalidRequest.
  static std::shared_ptr<ZYLLocalDesktopSession> create(Parts parts);

  ZYLLocalDesktopSession(Passkey, Parts parts);
  ZYLLocalDesktopSession(const ZYLLocalDesktopSession&) = delete;
  ZYLLocalDesktopSession& operator=(const ZYLLocalDesktopSession&) = delete;

  // A random UUID naming this session object, lower case.
  const std::string& generation() const { return generation_; }
  // 32 lower-case hex: the "clientRequestId" of the session's requests.
  const std::string& clientID() const { return clientID_; }
  // The offered stream's consent id, else the generation in upper case.
  std::string connectionID() const;
  // After a Windows sign-in session ended with windowsUnlocked: what the
  // follow-up session resumes with; nothing otherwise.
  std::optional<UnlockedSession> unlockedSession() const;

  const ZYLDiscoveredHost& host() const { return host_; }
  const std::string& localID() const { return localID_; }
  const std::string& localName() const { return localName_; }
  const std::string& localKey() const { return localKey_; }
  const std::shared_ptr<ZYLLocalDesktopPermission>& permission() const { return permission_; }
  const std::optional<ZYLLocalFirstStream>& firstStream() const { return firstStream_; }
  const std::shared_ptr<ZYLLocalIncomingStream>& incoming() const { return incoming_; }
  const std::shared_ptr<const ZYLDeviceIdentity>& smartIdentity() const { return smartIdentity_; }
  std::vector<ZYLDeviceCodecResult> decodeEvidence() const { return decodeEvidence_(); }
  std::uint16_t smartCodecMask() const { return smartCodecMask_(); }
  // One new control connection through the session's dial.
  std::shared_ptr<ZYLSecureConnection> dial(Duration timeout, std::stop_token stop) const {
    return dial_(timeout, std::move(stop));
  }

  // Closes the permission at once: every later permits() answers false and
  // the offered stream is no longer current. Never throws.
  void fence();

  // Records that media arrived. platform::CancellationError when stopped;
  // ZYLSecurityError::staleAuthorization once stopping began or without
  // permission; ZYLControlError::invalidResponse unless the current lease
  // is "approved".
  void markMediaReady(std::stop_token stop);
  bool mediaReady() const;

  // The desktop envelope every document of the session starts from:
  // `fields` with "product" "ZYL Stream Receiver", "protocolVersion" 3 and
  // "desktopVersion" 3 (set over any of the same names). Fields that are
  // not an object are invalidRequest.
  static platform::Json desktopReply(platform::Json fields = platform::Json::object());

  // Limits of one request line and its reply, in bytes; a WebRTC relay's
  // request and reply may both reach the larger one.
  static constexpr std::size_t kRequestLimit = 16'384;
  static constexpr std::size_t kReplyLimit = 73'728;
  static constexpr std::size_t kRelayLimit = 1'049'600;

  // What one request exchange brought back: the reply's "payload" object
  // and the input devices the host granted.
  struct Reply {
    platform::Json payload;
    ZYLLocalInputDevices grantedInputs;
  };
  // A clean-up deadline on platform::monotonicNow().
  using Deadline = std::optional<platform::Nanoseconds>;

  // One request to the host over a fresh pinned connection
  // (local_desktop_exchange.cpp): `document` travels as the payload of a
  // "desktop" envelope and the "authorized" reply that answers exactly it is
  // returned. `initial` marks the session request of start (it is processed
  // even when a stop began meanwhile). `cleanupUntil` lets a stop's request
  // run while the session closes, each step bounded by the time left (at
  // most 2 s). Throws platform::CancellationError when stopped outside
  // clean-up; ZYLSecurityError::staleAuthorization when closing, without
  // permission, or for a connection of another address, route, key or
  // (smart) local address; ZYLSecureTransportError::timeout when the
  // deadline passed; the envelope writer's, the transport's and the JSON
  // reader's errors unchanged; ZYLControlError::invalidResponse for a reply
  // that is not authorized, grants more than was requested or carries no
  // payload object. No failure takes back the lease, the granted inputs or
  // the submission.
  Reply exchange(const platform::Json& document, bool initial, Deadline cleanupUntil, std::stop_token stop);
  // `command` and "receiverId" inside the desktop envelope.
  platform::Json desktopCommand(std::string_view command) const;
  // CancellationError when stopped; staleAuthorization when closing or
  // without permission.
  void checkOpen(std::stop_token stop);
  // One "sessionStatus" request for the current lease, accepted as the new
  // lease; invalidResponse without a lease.
  void queryStatus(Deadline cleanupUntil, std::stop_token stop);
  // Takes `reply` as the new lease and the effective granted inputs. A
  // session's inputs never change once it runs, a lease with a session
  // grants input exactly when a device is granted, and a sign-in session
  // grants only the keyboard; else invalidResponse and nothing changes.
  void accept(const Reply& reply);
  // Queries the status every 0.5 s until the lease ends (stored as the
  // terminal end) or the session stops, closes or fails (unknown). Closes
  // the permission on every exit; never throws.
  End observe(std::stop_token stop);
  // Withdraws a first-stream consent request the host still holds, with the
  // consent's own id and nonce (3 s to connect, 3 s for the reply).
  void cancelFirstStream(const ZYLLocalFirstStream& consent, std::stop_token stop);

  // Drives the Windows console keyboard of a sign-in session
  // (local_desktop_relay.cpp): "show", "capture", "release", or "input"
  // with a scan code 1..127 (Shift around it when `shifted`). True when the
  // host applied it; false for every refusal and failure, and for a call
  // while another is on the wire. Never throws.
  bool windowsKeyboard(std::string_view operation, std::optional<std::int64_t> scan, bool shifted,
                       std::stop_token stop);
  // Relays one negotiation document of a smart session; the host's answer
  // as a sorted-key line, or nothing while the host is not ready. Throws
  // staleAuthorization outside an approved smart session, invalidResponse
  // for a document or answer out of form, and the exchange's errors.
  std::optional<std::string> localRtcExchange(std::string_view bytes, std::stop_token stop);

  // Negotiates the session's media with the host and asks for the host
  // user's approval (local_desktop_start.cpp), once per session: `width` x
  // `height` (the long side first) at `fps` 24..120 and `bitrate` Mbit/s
  // (nothing: automatic), `codec` "auto", "h264", "hevc" or "av1", or the
  // size derived from `decoder`'s display with `automaticResolution`.
  // `resume` continues an unlocked sign-in session of the same host. Waits
  // at most 12 s for the host's capabilities and 60 s for the decision.
  // Throws ZYLControlError::invalidRequest for wishes out of range or beyond
  // the display or decoder, a second start, a bitrate above 100 or members
  // of the wrong type; MediaError::minimumBitrate for a bitrate of 2 or
  // less, sourceResolutionUnavailable for a source smaller than a fixed
  // size; invalidResponse for a capability reply out of form or beyond its
  // limits; staleAuthorization for a source or engine other than the
  // resumed or offered one; rejected(0, reason) for a busy host ("busy"),
  // an unavailable smart engine ("ZYL Smart Engine unavailable"), no lease
  // ("expired") or a lease not approved (its status); the exchange's,
  // checkOpen()'s and the media choice's errors unchanged. A failure keeps
  // what start had set but never leaves the submission in flight.
  ZYLLocalDesktopMedia start(std::int64_t width, std::int64_t height, std::int64_t fps,
                             std::optional<std::int64_t> bitrate, std::string_view codec, bool automaticResolution,
                             const ZYLReceiverMediaCapabilities& decoder, std::optional<UnlockedSession> resume,
                             std::stop_token stop);

  // The host-initiated native stream (local_desktop_acknowledge.cpp). Both
  // answer only the host the session exchanged with (`key` its TLS peer
  // fingerprint, `address` its remote address), after the session request
  // was sent, while not closing and while the permission holds; every
  // refusal is nothing. receiverInfo gives the "ready" document.
  std::optional<std::string> receiverInfo(std::string_view key, std::string_view address);
  // The "accepted" document for a native session whose host's stream-start
  // `body` carries the session's own lease, once the stream can go ahead:
  // for an "android" host when its own lease is approved, for any other
  // once media is ready; waits at most 5 s in 20 ms steps. The steps pause
  // also for a stopped `stop`, whose only effect is that they cannot fail.
  std::optional<std::string> acknowledge(std::string_view body, std::string_view key, std::string_view address,
                                         std::stop_token stop);
  // The adapter the receiver service binds: the same object on every call,
  // holding the session weakly (a released session answers nothing); its
  // acknowledge may block up to 5 s.
  std::shared_ptr<ZYLBoundDesktopSession> boundSession();

  // Ends the session (local_desktop_stop.cpp): closes the permission on
  // every call, withdraws a pending request ("cancelSession"), asks once in
  // the session's life to stop a granted one ("stopSession") and polls the
  // status until the lease ends or 8 s passed. Returns a known end at once,
  // unknown to a stop that overlaps a running one. It takes no stop token:
  // it always runs to one of its results, and its pauses always pause.
  End stop() noexcept;

  std::optional<ZYLLocalDesktopLease> lease() const;
  ZYLLocalInputDevices grantedInputs() const;
  ZYLLocalInputDevices requestedInputs() const;
  bool windowsSignIn() const;
  bool submitted() const;
  bool submissionInFlight() const;
  // The chosen source as sorted-key JSON; empty before start read it.
  std::string source() const;
  std::optional<platform::Json> smartProfile() const;
  std::optional<End> terminal() const;

  // The video a session asks the host for (local_desktop_media_choice.cpp).
  // Stateless; any thread.
  struct MediaChoice {
    std::string name;  // "h264", "hevc" or "av1"
    ZYLMediaSelection media;
  };
  // Chooses among the host's encoder `profiles` the media this device can
  // decode (`decoderRows`, its probe results) at `fps`, `codec` ("h264",
  // "hevc", "av1"; "auto" or anything else lets any of them), carried by
  // `transportCodecs` on `route` (0 native, 1 smart), within `maxWidth` x
  // `maxHeight` and `maxRate` Mbit/s, at `bitrate` Mbit/s (nothing:
  // automatic). `detectedEncoders`: a host whose encoder support may be
  // unknown (Windows). Throws ZYLControlError::invalidResponse for a target
  // below 3 Mbit/s or a size limit below 2; MediaError::bitrateLimit(bitrate)
  // when only candidates above the requested bitrate fit; otherwise, and for
  // a frame rate or limit that does not fit 32 unsigned bits,
  // ZYLControlError::invalidRequest.
  static MediaChoice selectMedia(std::span<const ZYLAppleLocalEncoderProfile> profiles,
                                 const std::vector<ZYLDeviceCodecResult>& decoderRows, std::int64_t fps,
                                 std::optional<std::int64_t> bitrate, std::string_view codec,
                                 std::uint16_t transportCodecs, std::uint32_t route, std::int64_t maxWidth,
                                 std::int64_t maxHeight, std::int64_t maxRate, bool automaticResolution,
                                 bool detectedEncoders);
  // Whether a bitrate cap (Mbit/s, 3..100; false otherwise) is below the
  // standard bitrate of every route considered (the native one only with
  // `nativeOnly`) for that size, rate and codec ("auto": every codec the
  // policy allows); false when there is no standard at all.
  static bool bitrateBelowStandard(std::int64_t width, std::int64_t height, std::int64_t fps, std::int64_t bitrate,
                                   std::string_view codec, bool hdr, bool nativeOnly);
  // Whether the media policy allows that size, rate, codec and range at all.
  static bool videoSettingsAllowed(std::int64_t width, std::int64_t height, std::int64_t fps, std::string_view codec,
                                   bool hdr);

 private:
  friend class ZYLLocalDesktopSessionTesting;  // tests set the fields later operations write

  // Steps of exchange(): the connection's binding to the session and the
  // fifteen-member envelope.
  void bind(const ZYLSecureConnection& connection);
  platform::Json envelope(const platform::Json& document) const;

  // What start asks for, after its own checks.
  struct StartRequest {
    std::int64_t width = 0;  // the width and height arguments
    std::int64_t height = 0;
    std::int64_t effectiveWidth = 0;
    std::int64_t effectiveHeight = 0;
    std::int64_t longSide = 0;  // of the display
    std::int64_t shortSide = 0;
    std::int64_t fps = 0;
    std::optional<std::int64_t> bitrate;  // as given
    std::int64_t commandBitrate = 0;      // as sent in the capability command
    std::string codec;
    bool automaticResolution = false;
    bool resume = false;
    std::vector<ZYLDeviceCodecResult> evidence;
  };
  // What the capability negotiation chose (local_desktop_capabilities.cpp).
  struct Negotiation {
    bool smart = false;
    platform::Json source;
    MediaChoice choice;
  };
  Negotiation negotiate(const StartRequest& request, std::stop_token stop);
  // The smart engine's setup of an approved session (local_desktop_smart_setup.cpp).
  ZYLLocalSmartSetup smartSetup(const platform::Json& profile, const ZYLLocalDesktopLease& lease,
                                const platform::Json& source);

  // The fields the session's operations share, under mutex_.
  struct State {
    std::string source;   // the chosen source as sorted-key JSON
    std::string route;    // the host's address on the first control connection
    std::string localRoute;
    std::optional<platform::Json> smartProfile;
    std::optional<ZYLLocalDesktopLease> lease;
    ZYLLocalInputDevices requestedInputs;
    ZYLLocalInputDevices grantedInputs;
    bool closing = false;
    bool ending = false;
    bool submissionInFlight = false;
    bool submitted = false;
    bool mediaReady = false;
    std::optional<End> terminal;
    std::optional<std::string> stopAction;
    bool windowsSignIn = false;
    std::uint64_t keyboardSequence = 0;
    bool keyboardPending = false;
  };

  const std::string generation_;
  const std::string clientID_;
  const ZYLDiscoveredHost host_;
  const std::string localID_;
  const std::string localName_;
  const std::string localKey_;
  const std::optional<ZYLLocalFirstStream> firstStream_;
  const std::shared_ptr<ZYLLocalIncomingStream> incoming_;
  const Dial dial_;
  const DecodeEvidence decodeEvidence_;
  const SmartCodecMask smartCodecMask_;
  const std::shared_ptr<ZYLLocalDesktopPermission> permission_;
  const std::shared_ptr<const ZYLDeviceIdentity> smartIdentity_;

  mutable std::mutex mutex_;
  State state_;
  std::shared_ptr<ZYLBoundDesktopSession> bound_;  // under mutex_, made once
};

}  // namespace zyl::core
