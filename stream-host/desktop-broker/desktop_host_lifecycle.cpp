// The life of a desktop request: approval, the engine's start, every way a
// session ends, and the reconciliation the periodic tick runs.
#include <openssl/rand.h>

#include <cstring>

#include "smart-client/desktop/desktop_replies.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-host/desktop-broker/desktop_host_service.hpp"
#include "stream-host/desktop-broker/impl/desktop_host_entry.hpp"

namespace zyl::host {

namespace wire = smart::DesktopWire;
using Json = platform::Json;

namespace {

// Eight random bytes; nothing when the source fails or draws 0.
std::optional<std::uint64_t> transportToken() {
  unsigned char bytes[sizeof(std::uint64_t)];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  std::uint64_t token = 0;
  std::memcpy(&token, bytes, sizeof token);
  if (token == 0) return std::nullopt;
  return token;
}

}  // namespace

void DesktopHostService::approveEntry(const EntryPointer& entry, std::optional<int> inputs) {
  if (entry->state != DesktopLeaseState::pending) return;
  const auto fail = [&] {
    entry->state = DesktopLeaseState::failed;
    notify();
  };
  if (occupied_() || !trusted_(entry->peer)) return fail();
  try {
    if (source_() != entry->geometry) return fail();
  } catch (...) {
    return fail();
  }
  const auto token = transportToken();
  if (!token) return fail();

  DesktopEngineAuthorization authorization{entry->peer.local,   hostID_,       entry->peer.id, entry->peer.fingerprint,
                                           entry->peer.address, wire::nonce(), wire::nonce(),  *token,
                                           entry->geometry,     entry->audio,  entry->media};
  if (entry->engine == ZYLStreamEngine::native) {
    try {
      publish_(authorization);
    } catch (...) {
      return fail();
    }
  }
  entry->authorization = std::move(authorization);
  entry->state = DesktopLeaseState::approved;
  entry->grantedInputs = inputs.value_or(entry->requestedInputs) & availableInputs() & entry->requestedInputs;
  if (entry->grantedInputs != 0) {
    if (hooks_.makeInput) entry->input = hooks_.makeInput(snapshot(*entry));
    if (!entry->input) entry->grantedInputs = 0;
  }

  const DesktopHostLease lease = snapshot(*entry);
  if (!hooks_.start) return beginStop(entry, DesktopLeaseState::failed);
  hooks_.start(lease, [weakService = weak_from_this(), weakEntry = std::weak_ptr<Entry>(entry),
                       lease](std::optional<bool> result) {
    const auto service = weakService.lock();
    const auto entry = weakEntry.lock();
    if (!service || !entry) return;
    std::lock_guard guard(service->lock_);
    service->startCompleted(entry, lease, result);
  });
  notify();
}

void DesktopHostService::startCompleted(const EntryPointer& entry, const DesktopHostLease& lease,
                                        std::optional<bool> result) {
  if (find(entry->requestID) != entry || entry->authorization != lease.authorization ||
      entry->state != DesktopLeaseState::approved || entry->stopping) {
    return;
  }
  if (!result) return beginStop(entry, DesktopLeaseState::failed);
  if (*result) {
    if (!canStart(lease)) return beginStop(entry, DesktopLeaseState::failed);
    entry->started = true;
    return notify();
  }
  if (entry->input) entry->input->close();
  if (hooks_.smartFence) hooks_.smartFence(entry->authorization->generation);
  if (entry->engine == ZYLStreamEngine::native) {
    try {
      fence_(*entry->authorization);
    } catch (...) {
      return beginStop(entry, DesktopLeaseState::failed);
    }
  }
  entry->state = DesktopLeaseState::failed;
  notify();
}

void DesktopHostService::decideLocal(const std::string& requestID, bool approve, std::optional<int> inputs) {
  std::lock_guard guard(lock_);
  reconcile();
  const EntryPointer entry = find(requestID);
  if (!entry || entry->peer.internet || !entry->peer.local || entry->state != DesktopLeaseState::pending ||
      !trusted_(entry->peer)) {
    throw wire::Failure::invalid();
  }
  decide(entry, approve, inputs);
}

void DesktopHostService::decideInternet(const std::string& requestID, const DesktopHostPeer& peer, bool approve,
                                        std::optional<int> inputs) {
  std::lock_guard guard(lock_);
  reconcile();
  const EntryPointer entry = find(requestID);
  if (!peer.internet || !entry || !(entry->peer == peer) || entry->state != DesktopLeaseState::pending ||
      !trusted_(peer)) {
    throw wire::Failure::invalid();
  }
  decide(entry, approve, inputs);
}

void DesktopHostService::decide(const EntryPointer& entry, bool approve, std::optional<int> inputs) {
  if (!approve) {
    entry->state = DesktopLeaseState::denied;
    return notify();
  }
  const int allowed = entry->requestedInputs & availableInputs();
  if (inputs && (*inputs & ~allowed) != 0) throw wire::Failure::unsupported();
  approveEntry(entry, inputs.value_or(allowed));
}

DesktopHostService::EntryPointer DesktopHostService::startable(const DesktopHostLease& lease) {
  reconcile();
  return reconciledStartable(lease);
}

DesktopHostService::EntryPointer DesktopHostService::reconciledStartable(const DesktopHostLease& lease) const {
  const EntryPointer entry = find(lease.requestID);
  if (!entry || entry->state != DesktopLeaseState::approved || entry->stopping ||
      entry->authorization != lease.authorization) {
    return nullptr;
  }
  return entry;
}

bool DesktopHostService::canStart(const DesktopHostLease& lease) {
  std::lock_guard guard(lock_);
  return startable(lease) != nullptr;
}

Json DesktopHostService::callback(const DesktopHostLease& lease, const std::string& hostAddress) {
  std::lock_guard guard(lock_);
  const EntryPointer entry = startable(lease);
  if (!entry) throw wire::Failure::invalid();
  Json document = message(*entry);
  document["hostAddress"] = hostAddress;
  document["hostPlatform"] = std::string(core::kThisPlatform);
  wire::callback(document, entry->grantedInputs != 0 ? wire::kInputScope : 0);
  return document;
}

Json DesktopHostService::grant(const DesktopHostLease& lease) {
  std::lock_guard guard(lock_);
  const EntryPointer entry = startable(lease);
  if (!entry) throw wire::Failure::invalid();
  return message(*entry);
}

void DesktopHostService::reconcile() {
  reconcile([this]() -> std::optional<DesktopDisplayGeometry> {
    try {
      return source_();
    } catch (...) {
      return std::nullopt;
    }
  });
}

void DesktopHostService::reconcile(const SourceGeometry& sourceGeometry) {
  const std::uint64_t now = clock_();
  const std::optional<DesktopDisplayGeometry> geometry = sourceGeometry();
  for (const EntryPointer& entry : all()) {
    if (!live(entry->state)) continue;
    if (entry->state == DesktopLeaseState::pending && now >= entry->deadline) {
      entry->state = DesktopLeaseState::expired;
      notify();
      continue;
    }
    if (closing_ || !trusted_(entry->peer)) {
      finish(entry, DesktopLeaseState::revoked);
    } else if (!geometry || *geometry != entry->geometry) {
      finish(entry, DesktopLeaseState::failed);
    } else if (entry->input) {
      // Input nobody has touched for 2 s, or that may no longer inject, lets go.
      entry->input->tick();
    }
  }
}

void DesktopHostService::finish(const EntryPointer& entry, DesktopLeaseState end) {
  if (entry->state == DesktopLeaseState::pending) {
    entry->state = end;
    notify();
  } else if (entry->state == DesktopLeaseState::approved) {
    beginStop(entry, end);
  }
}

void DesktopHostService::tick(const SourceGeometry& sourceGeometry) {
  std::lock_guard guard(lock_);
  if (busy()) reconcile(sourceGeometry);
}

void DesktopHostService::beginStop(const EntryPointer& entry, DesktopLeaseState end) {
  if (entry->state != DesktopLeaseState::approved || entry->stopping || !entry->authorization) return;
  entry->stopping = true;
  entry->desired = end;
  if (entry->input) entry->input->close();
  if (hooks_.smartFence) hooks_.smartFence(entry->authorization->generation);
  bool fenced = true;
  if (entry->engine == ZYLStreamEngine::native) {
    try {
      fence_(*entry->authorization);
    } catch (...) {
      fenced = false;
    }
  }
  const DesktopHostLease lease = snapshot(*entry);
  if (hooks_.stop) {
    hooks_.stop(lease,
                [weakService = weak_from_this(), weakEntry = std::weak_ptr<Entry>(entry), lease, fenced](bool ok) {
                  const auto service = weakService.lock();
                  const auto entry = weakEntry.lock();
                  if (!service || !entry) return;
                  std::lock_guard guard(service->lock_);
                  service->stopCompleted(entry, lease, fenced, ok);
                });
    return notify();
  }
  entry->stopResult = false;
  const auto waiters = std::move(entry->waiters);
  entry->waiters.clear();
  for (const StopCompletion& waiter : waiters) waiter(false);
  notify();
}

void DesktopHostService::stopCompleted(const EntryPointer& entry, const DesktopHostLease& lease, bool fenced, bool ok) {
  if (find(entry->requestID) != entry || entry->authorization != lease.authorization || !entry->stopping) return;
  entry->stopResult = ok && fenced;
  if (ok && fenced) {
    entry->state = entry->desired;
    entry->started = false;
  }
  const auto waiters = std::move(entry->waiters);
  entry->waiters.clear();
  for (const StopCompletion& waiter : waiters) waiter(ok && fenced);
  notify();
}

void DesktopHostService::engineEnded(const std::string& generation) {
  std::lock_guard guard(lock_);
  for (const EntryPointer& entry : all()) {
    if (!entry->authorization || entry->authorization->generation != generation) continue;
    if (entry->state == DesktopLeaseState::approved && !entry->stopping) beginStop(entry, DesktopLeaseState::failed);
    return;
  }
}

void DesktopHostService::stopLocal(const std::string& session, const std::string& generation,
                                   StopCompletion completion) {
  std::lock_guard guard(lock_);
  reconcile();
  const EntryPointer entry = authorized(session, generation, nullptr);
  if (!entry) return completion(false);
  if (entry->state == DesktopLeaseState::stopped) return completion(true);
  if (entry->stopping) {
    if (!entry->stopResult) return entry->waiters.push_back(std::move(completion));
    return completion(*entry->stopResult);
  }
  if (entry->state != DesktopLeaseState::approved) return completion(false);
  entry->waiters.push_back(std::move(completion));
  entry->action = wire::nonce();
  beginStop(entry, DesktopLeaseState::stopped);
}

void DesktopHostService::cancelIntent(const std::string& intent) {
  std::lock_guard guard(lock_);
  for (const EntryPointer& entry : all()) {
    if (entry->peer.intent != intent) continue;
    if (entry->state == DesktopLeaseState::pending) {
      entry->state = DesktopLeaseState::cancelled;
      notify();
    } else {
      beginStop(entry, DesktopLeaseState::revoked);
    }
  }
}

void DesktopHostService::fenceLocalPeer(const std::string& key) {
  std::lock_guard guard(lock_);
  for (const EntryPointer& entry : all()) {
    if (!entry->peer.internet && entry->peer.local && entry->peer.local->key == key) {
      finish(entry, DesktopLeaseState::revoked);
    }
  }
}

}  // namespace zyl::host
