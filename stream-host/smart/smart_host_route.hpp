#pragma once
// The host's record of one internet session it accepted: it owns the
// session and the broker it came from, knows who the player is and what the
// access request allowed, and lets desktop requests that arrive over the
// session be treated like a local player's. The route checks who the
// player is; that the attempt names this host is the host service's check
// when it registers the route.
//
// Threads: any. The intent binding is guarded by the route's lock;
// matches() asks the engine for the attempt's snapshot on every use.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/json.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "smart-client/internet/smart_internet_session.hpp"
#include "stream-host/desktop/desktop_host_peer.hpp"

namespace zyl::host {

class ZYLSmartHostRoute {
 public:
  // Reads the session's attempt snapshot. Throws ZYLSmartError
  // "internet_host_identity" unless it is an object with the objects
  // "config" and "rtc" and the role "host"; the attempt's and the protocol
  // services' errors and the DesktopWire failures of its fields unchanged.
  // `session` is not null; `broker` is kept for the owner only.
  ZYLSmartHostRoute(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                    std::shared_ptr<smart::ZYLSmartBroker> broker, std::string label);
  ZYLSmartHostRoute(const ZYLSmartHostRoute&) = delete;
  ZYLSmartHostRoute& operator=(const ZYLSmartHostRoute&) = delete;

  // The peer is this route's player, with this route's authority, and the
  // session is live and ready. Never throws: any error answers false.
  bool matches(const DesktopHostPeer& peer) const noexcept;
  // The desktop peer standing for this route's player.
  DesktopHostPeer peer() const;
  // Pins the one stream intent the session may carry; binding the same
  // pair again is accepted, another pair is "request_conflict".
  void bindIntent(const std::string& intent, const std::string& client);
  // Ends the internet session; the route's fields stay as they are.
  void close();

  const std::shared_ptr<smart::ZYLSmartInternetSession>& session() const { return session_; }
  const std::shared_ptr<smart::ZYLSmartBroker>& broker() const { return broker_; }
  const std::string& access() const { return access_; }
  const std::string& label() const { return label_; }
  std::uint16_t extras() const { return extras_; }
  int inputDevices() const { return inputDevices_; }
  const std::string& peerID() const { return peerID_; }
  const platform::Json& rtc() const { return rtc_; }
  // The bound stream intent; empty before bindIntent().
  std::string intent() const;
  // The player's certificate fingerprint, which its TLS channels must present.
  const std::string& peerKey() const { return peerKey_; }
  // Whether a pair check is due for `request`: no stream intent is bound and
  // the request was not presented before (it is now). One decision under
  // the route's lock, so two control streams never both see it new.
  bool presentOnce(const std::string& request);

 private:
  bool liveAndReady() const;

  const std::shared_ptr<smart::ZYLSmartInternetSession> session_;
  const std::shared_ptr<smart::ZYLSmartBroker> broker_;
  std::string access_;
  std::string peerID_;
  std::string peerKey_;
  const std::string label_;
  std::uint64_t generation_ = 0;
  std::uint16_t extras_ = 0;
  int inputDevices_ = 0;
  platform::Json rtc_;

  mutable std::mutex lock_;
  // Requests already presented for a pair check.
  std::set<std::string> presented_;
  std::string intent_;
  std::string intentClient_;
};

}  // namespace zyl::host
