#pragma once
// Who a desktop request or input channel belongs to. A request names the
// player that sent it (DesktopHostPeer); a request that came over the
// internet also carries the authority of its route (DesktopInternetAuthority).
// An input channel's first frame binds it to an approved session and yields
// a DesktopInputTicket that routes every later frame. Plain values; any
// thread.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "stream-host/secure-control/local_record.hpp"

namespace zyl::host {

struct DesktopInternetAuthority {
  std::string access;        // the internet access the request arrived on
  std::string rtcJSON;       // the route's WebRTC identity object, as JSON text
  std::uint16_t extras = 0;  // extension scope bits the route allows (4: input)

  // rtcJSON as an object; an empty object when it does not parse as one.
  platform::Json rtc() const;

  friend bool operator==(const DesktopInternetAuthority&, const DesktopInternetAuthority&) = default;
};

struct DesktopHostPeer {
  std::string id;            // the player's device identifier; a request's "receiverId"
  std::string fingerprint;   // the player's key; an input channel must present it
  std::string address;       // the player's address; "internet:" + access for an internet peer
  std::uint64_t epoch = 0;   // set by whoever builds the peer (an internet route's generation)
  std::string localAddress;  // the host's end of the request's connection; empty over the internet
  std::optional<DesktopInternetAuthority> internet;  // exactly for internet peers
  std::optional<ZYLLocalRecord> local;               // the local pairing record of a local peer
  std::string intent;                                // the stream intent of the request; may be empty

  friend bool operator==(const DesktopHostPeer&, const DesktopHostPeer&) = default;
};

struct DesktopInputTicket {
  std::string session;      // the authorization session of the bound lease
  std::string generation;   // its authorization generation
  std::string fingerprint;  // the key that bound the channel
  std::string channel;      // this binding: a random version-4 UUID, lower case

  // A ticket with a fresh channel. Throws std::runtime_error when the
  // random source fails.
  static DesktopInputTicket issued(std::string session, std::string generation, std::string fingerprint);

  friend bool operator==(const DesktopInputTicket&, const DesktopInputTicket&) = default;
};

}  // namespace zyl::host
