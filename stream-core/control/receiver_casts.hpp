#pragma once
// Starting and stopping streams between devices: a phone or tablet host
// reads a receiver's capabilities and asks it to show (or stop) its cast
// over the receiver's HTTP control API; a receiver asks a desktop host to
// start streaming with the one-line "startCast" command.
//
// Stateless functions; each call owns its one connection and closes it on
// every path. The network calls block the calling thread (never an I/O
// thread of the transport).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "stream-core/control/control_client.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/control/host_invitation_request.hpp"
#include "stream-core/protocol/ios_native_profile.hpp"
#include "stream-core/protocol/ios_receiver_evidence.hpp"
#include "stream-core/protocol/local_trust_record.hpp"
#include "stream-core/protocol/receiver_streaming_settings.hpp"

namespace zyl::core {

class ZYLDeviceIdentity;
class ZYLTrustStore;

// What a receiver decodes and shows, and the stream settings its user
// prefers (only when it also published valid decode evidence).
struct ZYLReceiverCapabilities {
  ZYLReceiverCapabilities(bool h264Supported, bool supports720p30, bool supports720p60, bool supports1080p30,
                          bool supports1080p60, std::int64_t displayWidth, std::int64_t displayHeight,
                          double maximumRefreshRate, std::optional<ZYLIOSReceiverEvidence> nativeIOS)
      : nativeIOS(std::move(nativeIOS)),
        h264Supported(h264Supported),
        supports720p30(supports720p30),
        supports720p60(supports720p60),
        supports1080p30(supports1080p30),
        supports1080p60(supports1080p60),
        displayWidth(displayWidth),
        displayHeight(displayHeight),
        maximumRefreshRate(maximumRefreshRate) {}

  std::optional<ZYLIOSReceiverEvidence> nativeIOS;
  std::optional<ZYLReceiverStreamingSettings> playerMedia;  // assigned after construction
  bool h264Supported;
  bool supports720p30;
  bool supports720p60;
  bool supports1080p30;
  bool supports1080p60;
  std::int64_t displayWidth;
  std::int64_t displayHeight;
  double maximumRefreshRate;

  friend bool operator==(const ZYLReceiverCapabilities&, const ZYLReceiverCapabilities&) = default;
};

// How a request to start streaming ended without an error.
class ZYLStartCastResult {
 public:
  enum class Case { busy, unavailable, accepted, cancelled };

  // The host streams to another receiver, named as the host reported it.
  static ZYLStartCastResult busy(std::string activeReceiver) { return {Case::busy, std::move(activeReceiver)}; }
  // The host refused or could not start; the text is for the user.
  static ZYLStartCastResult unavailable(std::string message) { return {Case::unavailable, std::move(message)}; }
  static ZYLStartCastResult accepted() { return {Case::accepted, {}}; }
  // The attempt ended without a stream.
  static ZYLStartCastResult cancelled() { return {Case::cancelled, {}}; }

  Case kind() const { return kind_; }
  // The active receiver of busy, the message of unavailable; empty otherwise.
  const std::string& text() const { return text_; }

  friend bool operator==(const ZYLStartCastResult&, const ZYLStartCastResult&) = default;

 private:
  ZYLStartCastResult(Case kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Case kind_;
  std::string text_;
};

namespace ZYLControlClient {

// GET "/v1/capabilities" from the receiver. A missing "h264" or "display"
// object, or stream settings out of range, with another codec than the
// evidence selected, or asking for HDR or full range, is invalidResponse; a
// missing or mistyped integer or flag among the settings is invalidRequest.
// A malformed "nativeIOS" is no error: evidence and settings stay absent.
// HTTP and transport failures pass through.
ZYLReceiverCapabilities receiverCapabilities(const ZYLDiscoveredReceiver& receiver, std::string_view accessCode,
                                             std::string_view localDeviceID, std::string_view localDeviceName,
                                             const ZYLDeviceIdentity& identity,
                                             std::shared_ptr<ZYLTrustStore> trustStore,
                                             const std::optional<ZYLLocalTrustRecord>& localPeer = std::nullopt,
                                             const ConnectionHandler& connectionHandler = {});

// POST "/v1/zyl-cast": the receiver connects to hostAddress:port and shows
// the stream of `profile`. An invalid profile, port 0, token 0 or an empty
// address is invalidRequest before anything opens. The invitation, when it
// carries a local pair record, is named and its record trusted for the
// connection.
void startReceiverCast(const ZYLDiscoveredReceiver& receiver, std::string_view accessCode,
                       std::string_view localDeviceID, std::string_view localDeviceName, std::string_view hostAddress,
                       std::uint16_t port, std::uint64_t transportToken, const ZYLIOSNativeProfile& profile,
                       const ZYLDeviceIdentity& identity, std::shared_ptr<ZYLTrustStore> trustStore,
                       const std::optional<ZYLHostInvitationRequest>& invitation = std::nullopt,
                       const ConnectionHandler& connectionHandler = {});

// POST "/v1/stop" for this device's stream (and the given token).
void stopReceiver(const ZYLDiscoveredReceiver& receiver, std::string_view accessCode, std::string_view localDeviceID,
                  std::string_view localDeviceName, const ZYLDeviceIdentity& identity,
                  std::shared_ptr<ZYLTrustStore> trustStore, std::optional<std::uint64_t> transportToken,
                  const std::optional<ZYLLocalTrustRecord>& localPeer = std::nullopt);

// Asks a desktop host (not one in "invite" mode) to stream to this
// receiver, on the host's control port itself. Bad arguments are
// invalidRequest before anything opens; a reply that is not an object is
// invalidResponse. A refusal is a result, not an error; transport, trust
// and JSON failures pass through.
ZYLStartCastResult startCast(const ZYLDiscoveredHost& host, std::string_view receiverID, std::string_view receiverName,
                             std::string_view receiverAccessCode, std::string_view launchMode, std::int64_t width,
                             std::int64_t height, std::int64_t framesPerSecond, const ZYLDeviceIdentity& identity,
                             std::shared_ptr<ZYLTrustStore> trustStore);

}  // namespace ZYLControlClient
}  // namespace zyl::core
