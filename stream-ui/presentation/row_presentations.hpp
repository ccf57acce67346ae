#pragma once
// What one row of the client's lists shows, and what the client tells the
// user about a connection. Immutable values fixed at construction, never
// validated, identified by `id` and compared member by member (an absent
// optional equals only an absent one). Lists of them compare in order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream-core/protocol/local_trust_record.hpp"

namespace zyl::ui {

// One trusted device; `localPeer` is the stored record of a pair made over
// the local access protocol, empty for a device trusted by fingerprint.
class ZYLTrustedDevicePresentation {
 public:
  ZYLTrustedDevicePresentation(std::string id, std::string name, std::string lastSeen);
  ZYLTrustedDevicePresentation(std::string id, std::string name, std::string lastSeen,
                               std::optional<core::ZYLLocalTrustRecord> localPeer);

  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  // Already in the interface language; shown after "Last seen".
  const std::string& lastSeen() const { return lastSeen_; }
  const std::optional<core::ZYLLocalTrustRecord>& localPeer() const { return localPeer_; }

  // The record when this device is the player of the pair and the peer's
  // platform is exactly "android" (an Android host, which may auto-join);
  // otherwise nothing.
  std::optional<core::ZYLLocalTrustRecord> localHost() const;

  friend bool operator==(const ZYLTrustedDevicePresentation&, const ZYLTrustedDevicePresentation&) = default;

 private:
  std::string id_;
  std::string name_;
  std::string lastSeen_;
  std::optional<core::ZYLLocalTrustRecord> localPeer_;
};

// One connected game controller; `id` is the controller runtime's text for
// the controller's identity.
class ZYLControllerPresentation {
 public:
  ZYLControllerPresentation(std::string id, std::string name, std::string detail);

  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& detail() const { return detail_; }

  friend bool operator==(const ZYLControllerPresentation&, const ZYLControllerPresentation&) = default;

 private:
  std::string id_;
  std::string name_;
  std::string detail_;
};

// One game of a desktop host's Steam library. `artwork` holds the cover's
// encoded bytes once loaded; absent is not the same as empty.
class ZYLSteamGamePresentation {
 public:
  ZYLSteamGamePresentation(std::string id, std::string title, std::string detail, bool hasArtwork,
                           std::optional<std::vector<std::uint8_t>> artwork);

  const std::string& id() const { return id_; }  // the Steam application id, decimal
  const std::string& title() const { return title_; }
  const std::string& detail() const { return detail_; }
  bool hasArtwork() const { return hasArtwork_; }
  const std::optional<std::vector<std::uint8_t>>& artwork() const { return artwork_; }

  friend bool operator==(const ZYLSteamGamePresentation&, const ZYLSteamGamePresentation&) = default;

 private:
  std::string id_;
  std::string title_;
  std::string detail_;
  bool hasArtwork_;
  std::optional<std::vector<std::uint8_t>> artwork_;
};

// What a notice is about and which answers it allows; the value is the
// case's ordinal.
enum class ZYLConnectionNoticeKind : std::uint8_t {
  connecting = 0,          // cancel only
  pairingApproval = 1,     // accept or decline
  identityChanged = 2,     // trust the new identity, or cancel
  resolutionAdjusted = 3,  // continue with the host's choice, or cancel
  failed = 4,              // dismissed only
  latency = 5,             // dismissed only
};

// A connection event the user must see or decide; title and message are
// already in the interface language.
class ZYLConnectionNotice {
 public:
  ZYLConnectionNotice(std::string id, ZYLConnectionNoticeKind kind, std::string title, std::string message);

  const std::string& id() const { return id_; }
  ZYLConnectionNoticeKind kind() const { return kind_; }
  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }

  friend bool operator==(const ZYLConnectionNotice&, const ZYLConnectionNotice&) = default;

 private:
  std::string id_;
  ZYLConnectionNoticeKind kind_;
  std::string title_;
  std::string message_;
};

}  // namespace zyl::ui
