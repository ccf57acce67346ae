/*
 * Runs the asking side of pairing. pair() reads what the store knows about the device, reuses the
 * expected key or learns it with an inspect, and builds two messages with one requestId: the
 * request and the status poll. RequestPhase sends the request, polls until the answer is no longer
 * pending, works out the record and stores it. If that phase throws, pair() sends a cancel and
 * passes the error on. The binding read at the start goes along to the final store call. The
 * shorter pair(), prepareFirstStream() and ZYLLocalIncomingStream::prepare() only fill in an
 * Attempt for it.
 */
#include "stream-core/local/local_pairing_requester.hpp"

#include <arpa/inet.h>

#include <chrono>
#include <exception>

#include "platform/clock.hpp"
#include "platform/secure_random.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/local/local_access_exchange.hpp"
#include "stream-core/protocol/local_wire.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core {

namespace wire = ZYLLocalWire;
using platform::Json;
using namespace std::chrono_literals;

namespace {

constexpr auto kPollInterval = 250ms;
// As long as the receiver's own window, but counted from the first reply, so the receiver's
// normally runs out first and its "expired" is what ends the polling.
constexpr auto kDecisionWindow = 120s;

bool isDottedIPv4(const std::string& address) {
  in_addr parsed{};
  return inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

ZYLLocalInputDevices deskInputs() { return {.mouse = true, .keyboard = true, .gamepad = true, .touchScreen = false}; }

// An input is granted only if all three sets have it: mouse and keyboard, then all, then mouse
// alone gives mouse. touchScreen is cleared whatever the sets say.
ZYLLocalInputDevices intersect3(const ZYLLocalInputDevices& a, const ZYLLocalInputDevices& b,
                                const ZYLLocalInputDevices& c) {
  auto granted = a.intersect(b).intersect(c);
  granted.touchScreen = false;
  return granted;
}

// The sequence from the moment the request may go out: sends it, polls,
// checks and stores. The caller sends the cancel when this throws.
class RequestPhase {
 public:
  // attempt, context and binding are held by reference and must outlive this object; pair() keeps
  // them on its stack for the whole run. The key, the base message and the stop token are its own.
  RequestPhase(const ZYLLocalPairing::Attempt& attempt, const ZYLLocalPairing::RequestContext& context,
               const ZYLLocalBinding& binding, std::string key, Json base, std::stop_token stop)
      : attempt_(attempt), context_(context), binding_(binding), key_(std::move(key)), base_(std::move(base)),
        stop_(std::move(stop)) {}

  // The request goes out once, and the loop then repeats only the status message with the same id
  // and nonce. An incoming stream is not polled: its request was already decided, so a "pending"
  // reply ends the attempt at once.
  ZYLLocalPairing::Outcome run(const Json& request) {
    auto reply = ZYLLocalPairing::exchange(request, key_, false, context_, stop_);
    const auto deadline = platform::monotonicNow() + kDecisionWindow;
    while (reply.state == "pending" && !context_.incoming && platform::monotonicNow() < deadline) {
      // A false return means the stop token ended the wait, and the exception makes pair() send
      // its cancel.
      if (!platform::sleepFor(kPollInterval, stop_)) throw CancellationError();
      reply = ZYLLocalPairing::exchange(base_, key_, false, context_, stop_);
    }
    // Still pending here means that waiting is over, so it is reported as "expired"; any other
    // state keeps its own name.
    if (reply.state != "accepted")
      throw ZYLControlError::rejected(0, reply.state == "pending" ? "expired" : reply.state);
    return accepted(*reply.record, reply.inputs);
  }

 private:
  // Turns the peer's grant into this device's own record. All the checks come before storeLocal(),
  // so a refused grant leaves the store as it was.
  ZYLLocalPairing::Outcome accepted(const ZYLLocalTrustRecord& granted, const ZYLLocalInputDevices& streamInputs) {
    // The last reply may have taken a while, so a stop request or an ended stream is looked for
    // again before anything is written.
    if (stop_.stop_requested() || (context_.incoming && !context_.incoming->isCurrent())) throw CancellationError();
    const auto& expected = attempt_.expected;
    if (expected && expected->pairID != granted.pairID) throw ZYLSecurityError::staleAuthorization();

    // A revoked pair is never revived.
    const auto& existing = binding_.record;
    if (existing && existing->revoked && existing->pairID == granted.pairID)
      throw ZYLSecurityError::staleAuthorization();
    // Set only if the store already holds this very pair unrevoked. A grant with a new pairID
    // starts from nothing, even when an older record for the device exists.
    std::optional<ZYLLocalTrustRecord> current;
    if (existing && existing->pairID == granted.pairID && !existing->revoked) current = existing;

    const bool player = attempt_.role == ZYLLocalRole::player;
    // A player that asks on its own behalf takes the inputs of the new grant. The host role and an
    // incoming stream keep those of the existing record, so neither widens them; without a record
    // the grant is all there is.
    const ZYLLocalInputDevices& base =
        (player && !context_.incoming) || !current ? granted.inputDevices : current->inputDevices;
    const auto inputs = intersect3(base, granted.availableInputs, context_.requestedInputs);

    ZYLLocalTrustRecord record;
    record.id = attempt_.deviceID;
    record.key = key_;
    record.name = attempt_.name;
    record.address = attempt_.address;
    record.platform = attempt_.platform;
    record.localRole = attempt_.role;
    record.pairID = granted.pairID;
    // The revision changes only when the inputs do. If the record had mouse and keyboard and the
    // new result is mouse alone, a new one is drawn; with the same result the old one stays valid
    // for whoever holds it.
    record.revision = current && current->inputDevices == inputs ? current->revision : platform::randomHex32();
    // The peer's own revision of the pair. A non-empty value later tells prepare() that this
    // exchange has already taken place.
    record.remoteRevision = granted.revision;
    record.inputDevices = inputs;
    record.availableInputs = granted.availableInputs;
    // An existing choice survives pairing again; a new pair starts with autoJoin on for a player
    // and off for a host.
    record.autoJoin = current ? current->autoJoin : player;
    record.revoked = false;
    record.epoch = binding_.epoch;
    // Comes after the record is filled in, since the whole record is compared with the expected
    // one.
    if (expected && !record.authorizesSamePair(*expected)) throw ZYLSecurityError::staleAuthorization();

    attempt_.store->storeLocal(record, key_, binding_, stop_);

    ZYLLocalPairing::Outcome outcome{std::move(record), std::nullopt};
    // The consent repeats the id and nonce of the request that was sent. The host looks for the
    // same two values in acceptedHostStream().
    if (context_.firstStream)
      outcome.consent = ZYLLocalFirstStream{wire::member(base_, "requestId").get<std::string>(),
                                            wire::member(base_, "nonce").get<std::string>(), streamInputs};
    return outcome;
  }

  const ZYLLocalPairing::Attempt& attempt_;
  const ZYLLocalPairing::RequestContext& context_;
  const ZYLLocalBinding& binding_;
  const std::string key_;
  const Json base_;
  const std::stop_token stop_;
};

}  // namespace

namespace ZYLLocalPairing {

Outcome pair(const Attempt& attempt, std::stop_token stop) {
  if (!isDottedIPv4(attempt.address)) throw ZYLControlError::invalidRequest();
  auto& store = *attempt.store;
  // A snapshot for the whole attempt: the checks below and the final storeLocal() refer to this
  // state of the store.
  const ZYLLocalBinding binding = store.localBinding(attempt.deviceID, attempt.role);

  const auto& expected = attempt.expected;
  // A caller that expects a certain pair gets that pair or an error: record, epoch and key must
  // all still match the store.
  if (expected && (binding.record != expected || binding.epoch != expected->epoch || binding.fingerprint != expected->key))
    throw ZYLSecurityError::staleAuthorization();

  const bool player = attempt.role == ZYLLocalRole::player;
  // With a usable record there is no first stream: the attempt goes out as requestPairing even
  // though startStream is set, and the outcome has no consent.
  const bool firstStream = attempt.startStream && (!binding.record || binding.record->revoked);
  // The host role asks for no inputs. A player asks for mouse, keyboard and gamepad when it only
  // pairs, but for a first stream just when the other side is "windows".
  const bool asksInputs = player && (!firstStream || attempt.platform == "windows");
  const RequestContext context{.address = attempt.address,
                               .port = attempt.port,
                               .identity = attempt.identity,
                               .store = attempt.store,
                               .localID = attempt.localID,
                               .role = attempt.role,
                               .requestedInputs = asksInputs ? deskInputs() : ZYLLocalInputDevices{},
                               .firstStream = firstStream,
                               .incoming = attempt.incoming};

  std::string key;
  if (expected) {
    key = expected->key;
  } else {
    // Learns the key the device presents, handing over the stored fingerprint if there is one. It
    // runs outside the try block below, because nothing has been requested yet that would need a
    // cancel.
    const auto inspect = exchange(envelope("inspect", attempt.localID, attempt.role, attempt.deviceID, ""),
                                  binding.fingerprint, false, context, stop);
    if (inspect.state != "ready") throw ZYLSecurityError::staleAuthorization();
    key = inspect.key;
    // The inspect took a network round trip during which the store may have changed; continuing
    // with the old snapshot would mix two states.
    if (store.localBinding(attempt.deviceID, attempt.role) != binding) throw ZYLSecurityError::staleAuthorization();
  }

  // Template for the poll and the cancel. They must share the request's id and nonce, because the
  // receiver finds its entry by the one and compares the other.
  Json base = envelope("pairingStatus", attempt.localID, attempt.role, attempt.deviceID, key);
  Json request;
  if (attempt.incoming) {
    // Takes over the id and nonce of the stream that is already under way. The request is then
    // just a status question about it and asks for nothing new.
    base["requestId"] = attempt.incoming->consent().id;
    base["nonce"] = attempt.incoming->consent().nonce;
    request = base;
  } else {
    request = base;
    request["command"] = firstStream ? "requestFirstStream" : "requestPairing";
    request["label"] = wire::text(Json(attempt.localName), 160);
    request["platform"] = kThisPlatform;
    request["inputDevices"] = context.requestedInputs.json();
  }

  RequestPhase phase(attempt, context, binding, key, base, stop);
  try {
    return phase.run(request);
  } catch (...) {
    // An incoming stream sent no request of its own, so there is nothing to withdraw.
    if (!attempt.incoming) {
      Json cancel = base;
      // The command must match the request, since the receiver refuses cancelPairing for a
      // first-stream entry. If cancelFirstStream gets there before the request, the receiver
      // remembers it and answers the request with "cancelled".
      cancel["command"] = firstStream ? "cancelFirstStream" : "cancelPairing";
      try {
        exchange(std::move(cancel), key, true, context, stop);
      } catch (...) {
        // Best effort: the failure that caused the cancel is what counts.
      }
    }
    throw;
  }
}

// Plain pairing: with startStream false the outcome never has a consent, so returning the record
// alone loses nothing.
ZYLLocalTrustRecord pair(const std::string& address, std::uint16_t port, const std::string& deviceID,
                         const std::string& name, const std::string& platform, const std::string& localID,
                         const std::string& localName, ZYLLocalRole role, const ZYLDeviceIdentity& identity,
                         std::shared_ptr<ZYLTrustStore> store, std::stop_token stop) {
  const Attempt attempt{.address = address,
                        .port = port,
                        .deviceID = deviceID,
                        .name = name,
                        .platform = platform,
                        .localID = localID,
                        .localName = localName,
                        .role = role,
                        .identity = identity,
                        .store = std::move(store),
                        .startStream = false,
                        .expected = std::nullopt,
                        .incoming = nullptr};
  return pair(attempt, std::move(stop)).record;
}

// Always asks in the player role. The outcome has a consent only if no usable record existed;
// otherwise the call renews the pairing and returns its record.
Outcome prepareFirstStream(const ZYLDiscoveredHost& host, const std::string& localID, const std::string& localName,
                           const ZYLDeviceIdentity& identity, std::shared_ptr<ZYLTrustStore> store,
                           std::stop_token stop) {
  const Attempt attempt{.address = host.address,
                        .port = host.controlPort,
                        .deviceID = host.id,
                        .name = host.name,
                        .platform = host.operatingSystem,
                        .localID = localID,
                        .localName = localName,
                        .role = ZYLLocalRole::player,
                        .identity = identity,
                        .store = std::move(store),
                        .startStream = true,
                        .expected = std::nullopt,
                        .incoming = nullptr};
  return pair(attempt, std::move(stop));
}

}  // namespace ZYLLocalPairing

// Makes sure the stored pair has the peer's revision before the stream is used. The record must
// still authorise the same pair as the one the stream was created with.
ZYLLocalTrustRecord ZYLLocalIncomingStream::prepare(std::string_view localID, std::string_view localName,
                                                    const ZYLDeviceIdentity& identity,
                                                    const std::shared_ptr<ZYLTrustStore>& store, std::stop_token stop) {
  if (!isCurrent()) throw ZYLSecurityError::staleAuthorization();
  auto stored = store->localRecord(peer_.id, ZYLLocalRole::player);
  if (!stored || !stored->authorizesSamePair(peer_)) throw ZYLSecurityError::staleAuthorization();
  // A record written by the receiver's decide() has no remoteRevision yet, so the first stream
  // after it goes on to the exchange below; later ones return here without any network traffic.
  if (!stored->remoteRevision.empty()) return *stored;

  // Passing the stored record as expected makes pair() fail if the store changes in between, and
  // saves the inspect because the key is known. shared_from_this() keeps the stream alive for the
  // length of the attempt.
  const ZYLLocalPairing::Attempt attempt{.address = host_.address,
                                        .port = host_.controlPort,
                                        .deviceID = host_.id,
                                        .name = host_.name,
                                        .platform = host_.operatingSystem,
                                        .localID = std::string(localID),
                                        .localName = std::string(localName),
                                        .role = ZYLLocalRole::player,
                                        .identity = identity,
                                        .store = store,
                                        .expected = std::move(stored),
                                        .incoming = shared_from_this()};
  return ZYLLocalPairing::pair(attempt, std::move(stop)).record;
}

}  // namespace zyl::core
