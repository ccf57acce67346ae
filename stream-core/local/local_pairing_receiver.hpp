#pragma once
// The receiving side of local pairing. The service that owns the control
// connections hands each request line to handle() with the requester's key
// fingerprint and IPv4 address and writes back the reply line it returns; a
// thrown error means no reply, and the service decides what happens to the
// connection. The receiver keeps the requests it has seen by requestId, asks
// the user through `review`, writes the pair's record on acceptance, answers
// polls, cancellations and revocations, and in the player role starts an
// incoming stream when an accepted stream request is committed.
//
// Shared ownership (create()). The receiver is an actor: handle(), reset(),
// acceptedHostStream() and queued decisions run one at a time under one
// mutex, and `review`, `dismiss` and `launch` are called synchronously under
// it, so they must not call back into the receiver. A review's decide()
// holds the receiver weakly and queues the decision on the receiver's own
// thread; it fails with ZYLSecurityError::staleAuthorization once the
// receiver is gone.
//
// Failures of handle(): ZYLControlError invalidRequest (a rule broken, an
// unknown requestId, a limit reached), ZYLSecurityError::staleAuthorization
// (a requestId reused differently, a stale pair), ZYLControlError busy with
// the requester's record name (commit while another stream runs or while
// not ready), and the store's own errors unchanged.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/serial_executor.hpp"
#include "stream-core/local/local_incoming_stream.hpp"
#include "stream-core/local/local_pairing_review.hpp"
#include "stream-core/protocol/local_trust_record.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core {

class ZYLLocalPairingReceiver : public std::enable_shared_from_this<ZYLLocalPairingReceiver> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  using Review = std::function<void(const ZYLLocalPairingReview&)>;
  using Dismiss = std::function<void(const std::string& requestId)>;
  using Launch = std::function<void(const std::shared_ptr<ZYLLocalIncomingStream>&)>;

  static constexpr std::size_t kMaximumEntries = 512;
  static constexpr std::size_t kMaximumLivePending = 8;
  // Of those, what one requester key may hold, so that one device cannot
  // keep every other out for a whole decision window.
  static constexpr std::size_t kMaximumLivePendingPerKey = 2;
  static constexpr std::size_t kMaximumEarlyCancellations = 8;
  static constexpr std::chrono::seconds kDecisionWindow{120};

  // `launch` empty means none (a host-role service).
  static std::shared_ptr<ZYLLocalPairingReceiver> create(std::string id, std::string key, ZYLLocalRole role,
                                                         std::shared_ptr<ZYLLocalPairingTrust> store, Review review,
                                                         Dismiss dismiss, Launch launch, bool acceptsAndroidPlayer);
  ZYLLocalPairingReceiver(Passkey, std::string id, std::string key, ZYLLocalRole role,
                          std::shared_ptr<ZYLLocalPairingTrust> store, Review review, Dismiss dismiss, Launch launch,
                          bool acceptsAndroidPlayer);
  ZYLLocalPairingReceiver(const ZYLLocalPairingReceiver&) = delete;
  ZYLLocalPairingReceiver& operator=(const ZYLLocalPairingReceiver&) = delete;

  // One request line (without its line feed) from a requester presenting
  // `key` from `address`; `ready` says whether the service can take a
  // stream now. Returns the reply line.
  std::string handle(std::string_view line, std::string_view key, std::string_view address, bool ready);

  // Closes every incoming stream, withdraws the reviews of pending
  // first-stream requests and forgets every request.
  void reset();

  // Whether this host-role receiver holds an accepted, unexpired
  // first-stream request with this id, nonce and address whose record still
  // authorises `peer`. Changes nothing.
  bool acceptedHostStream(std::string_view id, std::string_view nonce, const ZYLLocalTrustRecord& peer,
                          std::string_view address);

 private:
  // One request the receiver has seen.
  struct Entry {
    std::string command;  // a request command, or "cancelFirstStream" for an early cancellation
    std::string query;    // the request as a sorted line: a repetition must match it byte for byte
    std::string peer;     // the requester's id
    std::string key;      // the requester's fingerprint on the connection
    std::string nonce;
    std::string name;      // the requester's label, or its record's name
    std::string platform;  // the requester's platform, or its record's
    std::string address;
    ZYLLocalInputDevices inputs;
    std::optional<ZYLLocalStreamSource> source;  // offered with a stream request at a player
    ZYLLocalBinding binding;                     // as read when the request arrived
    platform::Nanoseconds deadline{};
    std::string state;
    std::optional<ZYLLocalTrustRecord> record;  // handed over with "accepted"
    bool created = false;    // the user's acceptance wrote a new record
    bool delivered = false;  // an "accepted" reply went out
    std::shared_ptr<ZYLLocalIncomingStream> incoming;

    bool firstStream() const { return command == "requestFirstStream" || source.has_value(); }
  };
  struct Call;  // one handle() call's checked request and connection facts

  std::string revokePairing(const Call& call);
  void prune();
  std::string continueEntry(const Call& call, Entry& entry);
  std::string newEntry(const Call& call);
  std::string finish(const Call& call, Entry& entry);
  void decide(const std::string& requestId, bool accepted);
  ZYLLocalPairingReview::Decide decider(const std::string& requestId);

  const std::string id_;
  const std::string key_;
  const ZYLLocalRole role_;
  const std::shared_ptr<ZYLLocalPairingTrust> store_;
  const Review review_;
  const Dismiss dismiss_;
  const Launch launch_;
  const bool acceptsAndroidPlayer_;

  std::mutex mutex_;  // the actor
  std::map<std::string, Entry, std::less<>> entries_;
  platform::SerialExecutor decisions_;  // last: stops before the table goes
};

}  // namespace zyl::core
