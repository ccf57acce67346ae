// Streams that paired hosts committed on the player's listener, each turned
// into an ordinary local session request after its pair is refreshed.
#include <exception>
#include <utility>

#include "platform/clock.hpp"
#include "platform/host_name.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-player/local/local_intent_refresh.hpp"
#include "stream-player/session/desktop_sessions.hpp"

namespace zyl::player {

namespace {

// Rethrowing is the only standard way to read an exception_ptr. The pointer must not be null; the
// caller passes one only after a catch has filled it.
std::string word(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "unknown";
  }
}

}  // namespace

// Builds the target from the stored record alone, with no discovery involved. localStore must not
// be null, as its id is read here.
DesktopTarget DesktopSessions::localStreamTarget(const host::ZYLLocalRecord& record,
                                                 std::shared_ptr<core::ZYLDeviceIdentity> identity,
                                                 std::shared_ptr<core::ZYLTrustStore> tlsStore,
                                                 std::shared_ptr<host::ZYLLocalStore> localStore) {
  DesktopTarget target;
  // The same "local-" key is used by committedStream to report a failure, so both outcomes concern
  // the same computer.
  target.computer.id = "local-" + record.id;
  target.computer.name = record.name;
  target.computer.address = record.address;
  target.computer.platform = record.platform;
  target.computer.environment = "Local";
  target.computer.online = true;
  target.computer.origin = ComputerOrigin::manual;
  target.computer.advertisedID = record.id;
  target.computer.verifiedDeviceID = record.id;
  target.computer.controlPort = localControlPort(record.platform);
  target.computer.enginePort = 48300;
  target.computer.hostState = "offline";
  target.hostID = record.id;
  target.fingerprint = record.key;
  target.identity = std::move(identity);
  target.store = std::move(tlsStore);
  // Has to come before localStore is moved into the target below.
  target.localID = localStore->id();
  target.epoch = record.epoch;
  target.localRecord = record;
  target.localStore = std::move(localStore);
  return target;
}

// Picks up the committed requests and starts one committedStream for each that still matches its
// pair. A request whose record is gone, was revised or is no longer current is skipped without a
// report. An error from the listener or the store ends the pass and calls localChanged.
void DesktopSessions::consumeLocalStreams(std::shared_ptr<core::ZYLDeviceIdentity> identity,
                                          std::shared_ptr<core::ZYLTrustStore> tlsStore) {
  if (!localAccess_ || !localStore_ || quitting) return;
  std::vector<host::ZYLLocalPending> committed;
  try {
    committed = localAccess_->committed();
  } catch (...) {
    localChanged();
    return;
  }
  for (const host::ZYLLocalPending& request : committed) {
    std::optional<host::ZYLLocalRecord> record;
    try {
      record = localStore_->find(request.key);
    } catch (...) {
      localChanged();
      return;
    }
    // A request bound to another revision of the pair is not this pair's.
    if (!record || record->revision != request.binding || !localStore_->current(*record, 0)) continue;
    // The task is not awaited, so a slow refresh of one host does not hold back the next request.
    committedStream(weak_from_this(), *record, request, identity, tlsStore);
  }
}

// Takes its arguments by value because the caller's loop variables are gone by the time it
// resumes.
DesktopSessions::Task<> DesktopSessions::committedStream(std::weak_ptr<DesktopSessions> weak,
                                                         host::ZYLLocalRecord record, host::ZYLLocalPending request,
                                                         std::shared_ptr<core::ZYLDeviceIdentity> identity,
                                                         std::shared_ptr<core::ZYLTrustStore> tlsStore) {
  std::shared_ptr<host::ZYLLocalStore> store;
  {
    // The strong pointer lives only in this block, so the manager can be destroyed during the
    // refresh. The store has its own pointer and outlasts the wait.
    auto self = weak.lock();
    if (!self) co_return;
    store = self->localStore_;
  }
  const std::string key = "local-" + record.id;
  LocalIntentPeer peer{record, request.address, localControlPort(record.platform), request.inputs, ""};
  // The host name is looked up inside the lambda, away from the main thread. That is why the peer
  // starts with an empty label and the lambda is mutable.
  const auto refresh = [peer, store, identity, tlsStore]() mutable {
    peer.label = localLabel(platform::localizedHostName());
    return refreshLocalIntentPeer(peer, *store, *identity, tlsStore);
  };
  std::optional<host::ZYLLocalRecord> refreshed;
  // A failure is kept until the manager has been locked again, since reporting it needs the
  // manager. Cancellation is passed on instead and does not show up as a failed session.
  std::exception_ptr failure;
  try {
    refreshed = co_await platform::task::offMain(refresh);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  auto self = weak.lock();
  if (!self) co_return;
  if (failure) {
    self->changed(key, word(failure));
    co_return;
  }
  // The deadline is on system uptime, as the handler set it.
  if (self->quitting || platform::uptimeSeconds() >= request.deadline || !store->current(*refreshed, request.inputs)) {
    // The store was asked with 0 before the refresh and is asked here with the request's own
    // inputs, because the refreshed record may grant something else.
    self->changed(key, core::ZYLSecurityError::staleAuthorization().what());
    co_return;
  }
  // The profile is fixed at 1920x1080, 60 fps and a bitrate of 20; it is not taken from the
  // request. The target carries the refreshed record, not the one found earlier.
  self->request(localStreamTarget(*refreshed, identity, tlsStore, store),
                smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"), self->localPreferences(), request);
}

}  // namespace zyl::player
