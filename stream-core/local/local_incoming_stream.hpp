#pragma once
// A first stream of a new local pair: the consent the first desktop session
// uses (ZYLLocalFirstStream), and the incoming stream a host started and this
// player accepted (ZYLLocalIncomingStream).
//
// An incoming stream is shared by reference between the receiver that
// created it, the session that runs it and any request that carries it. It
// stays current from creation until close(); the flag lives under its own
// small lock, so isCurrent() and close() may be called from any thread while
// a request that carries the stream runs on another.
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/local/local_stream_source.hpp"
#include "stream-core/protocol/local_trust_record.hpp"

namespace zyl::core {

class ZYLDeviceIdentity;
class ZYLTrustStore;

// The accepted first-stream request and the input devices it granted.
struct ZYLLocalFirstStream {
  std::string id;     // the request's "requestId"
  std::string nonce;  // the request's "nonce"
  ZYLLocalInputDevices inputs;

  friend bool operator==(const ZYLLocalFirstStream&, const ZYLLocalFirstStream&) = default;
};

class ZYLLocalIncomingStream : public std::enable_shared_from_this<ZYLLocalIncomingStream> {
 public:
  ZYLLocalIncomingStream(ZYLDiscoveredHost host, ZYLLocalTrustRecord peer, ZYLLocalFirstStream consent,
                         ZYLLocalStreamSource source);
  ZYLLocalIncomingStream(const ZYLLocalIncomingStream&) = delete;
  ZYLLocalIncomingStream& operator=(const ZYLLocalIncomingStream&) = delete;

  const ZYLDiscoveredHost& host() const { return host_; }
  // The pair's record as it stood when the stream was accepted.
  const ZYLLocalTrustRecord& peer() const { return peer_; }
  const ZYLLocalFirstStream& consent() const { return consent_; }
  const ZYLLocalStreamSource& source() const { return source_; }
  const std::string& id() const { return consent_.id; }

  bool isCurrent() const;
  // Ends the stream's currency for good.
  void close();

  // The pair's record for this stream. Returns the stored record when it
  // already carries the host's revision; otherwise asks the host once
  // ("pairingStatus" with the consent's id and nonce, pinned to the stored
  // key, from the host's unchanged address) and stores the confirmed record.
  // Blocks; must be called on a shared_ptr-owned stream. Throws
  // ZYLSecurityError::staleAuthorization for a closed stream or a stored
  // record that no longer authorises this pair (nothing sent),
  // CancellationError when stopped or closed meanwhile, and the failures of
  // the request.
  ZYLLocalTrustRecord prepare(std::string_view localID, std::string_view localName, const ZYLDeviceIdentity& identity,
                              const std::shared_ptr<ZYLTrustStore>& store, std::stop_token stop = {});

 private:
  const ZYLDiscoveredHost host_;
  const ZYLLocalTrustRecord peer_;
  const ZYLLocalFirstStream consent_;
  const ZYLLocalStreamSource source_;
  mutable std::mutex mutex_;
  bool current_ = true;
};

}  // namespace zyl::core
