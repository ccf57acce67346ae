// Ending sessions: stopping an approved one, cancelling a request, taking
// back a first-stream consent, dismissing an unconfirmed stop, shutting the
// manager down, and releasing what a record holds (safe to repeat).
#include <chrono>
#include <string>
#include <utility>

#include "platform/clock.hpp"
#include "platform/global_queue.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/session_texts.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;
using namespace std::chrono_literals;

namespace {

constexpr auto kStopTime = 15s;
constexpr auto kConsentTime = 6s;

}  // namespace

void DesktopSessions::dispose(Context& record) {
  record.smartAudioSink->takeAndStop();
  if (auto internet = std::exchange(record.internet, nullptr)) internet->close();
  if (auto broker = std::exchange(record.broker, nullptr)) {
    // The end may reach the backend: it runs off the main queue holding the
    // broker; its failure changes nothing here.
    platform::GlobalQueue::async(platform::GlobalQueue::Priority::utility,
                                 [broker, access = record.target.epoch] {
                                   try {
                                     broker->call(Json{{"op", "end"}, {"access", access}});
                                   } catch (...) {
                                   }
                                 });
  }
  record.smartFence->close();
  if (auto smart = std::exchange(record.smart, nullptr)) smart->close();
  if (record.smartControl) record.smartControl->close();
  if (auto audio = std::exchange(record.smartAudio, nullptr)) audio->stop();
  record.featureTask.cancel();
  if (auto features = std::exchange(record.features, nullptr)) features->close();
  record.closing = true;
  record.task.cancel();
  if (record.control) record.control->close();
  record.callbackTask.cancel();
  if (record.receiver) record.receiver->stop(std::nullopt, std::nullopt);
  if (record.mailbox) record.mailbox->close();
}

void DesktopSessions::stop(const std::string& id) {
  const Record record = context(id);
  if (!record) return;
  if (record->closing || record->sessionID.empty() || record->stopping || !record->stopID.empty()) return;
  record->stopping = true;
  record->acceptsCallbacks = false;
  record->stopDeadline = platform::monotonicNow() + kStopTime;
  pause(id, true);
  record->task.cancel();
  if (record->control) record->control->close();
  if (record->smart) record->smart->fenceEffects();
  // An internet session carries the stop to the host: it is fenced once the
  // host answered. Until then nothing shows and input is released.
  if (record->smartControl) record->smartControl->close();
  record->stopID = wire::nonce();
  record->task = stopTask(weak_from_this(), record, id);
}

DesktopSessions::Task<> DesktopSessions::stopTask(std::weak_ptr<DesktopSessions> weak, Record record,
                                                  std::string id) {
  // Silences what still shows or plays once the host has had its word.
  const auto silence = [&record] {
    if (record->receiver) record->receiver->stop(std::nullopt, std::nullopt);
    if (record->mailbox) record->mailbox->close();
  };
  try {
    Task<Json> exchange;
    {
      auto self = weak.lock();
      if (!self) co_return;
      Json document = wire::envelope("stopSession", record->target.localID);
      document["sessionId"] = record->sessionID;
      document["authorizationGeneration"] = record->generation;
      document["actionId"] = record->stopID;
      exchange = self->control(record, std::move(document), std::nullopt);
    }
    std::optional<Json> reply;
    try {
      reply = co_await exchange;
    } catch (...) {
    }
    // Only now: the stop itself travelled over the internet session.
    if (record->internet) record->internet->fenceEffects();
    bool accepted = false;
    if (reply) {
      auto self = weak.lock();
      if (!self) co_return;
      try {
        self->acceptStatus(*record, *reply);
        accepted = true;
      } catch (...) {
      }
    }
    Task<> observation;
    {
      auto self = weak.lock();
      if (!self) co_return;
      const bool current = self->current(*record);
      if (accepted || current) silence();
      if (current && (accepted || !record->requestID.empty())) observation = self->observe(record, std::nullopt);
    }
    if (!observation.done()) {
      try {
        co_await observation;
      } catch (...) {
      }
    }
  } catch (...) {
  }
  // Whatever happened above: a session the host did not end is left with an
  // unknown final state, never without one.
  auto self = weak.lock();
  if (!self || !self->current(*record) || record->closing) co_return;
  record->stopping = false;
  self->dispose(*record);
  record->terminalStatus = "unknown";
  const auto report = self->changed;
  report(id, std::string(kUnknownStatus));
}

void DesktopSessions::cancel(const std::string& id) {
  const Record record = context(id);
  if (!record) return;
  if (record->active || record->cancelStarted) return;
  if (!record->sessionID.empty()) {
    stop(id);
    return;
  }
  record->cancelStarted = true;
  record->acceptsCallbacks = false;
  record->task.cancel();
  if (record->control) record->control->close();
  record->callbackTask.cancel();
  if (record->receiver) record->receiver->stop(std::nullopt, std::nullopt);
  if (record->mailbox) record->mailbox->close();
  // Nothing waits for it: it works on its own copy of the target.
  if (record->target.firstConsent) cancelFirstLocal(record->target);
  if (record->requestID.empty()) {
    record->closing = true;
    remove(*record);
    return;
  }
  record->task = cancelTask(weak_from_this(), record);
}

DesktopSessions::Task<> DesktopSessions::cancelTask(std::weak_ptr<DesktopSessions> weak, Record record) {
  Task<Json> exchange;
  {
    auto self = weak.lock();
    if (!self) co_return;
    Json document = wire::envelope("cancelSession", record->target.localID);
    document["requestId"] = record->requestID;
    exchange = self->control(record, std::move(document), std::nullopt);
  }
  try {
    const Json reply = co_await exchange;
    if (auto self = weak.lock()) self->acceptStatus(*record, reply);
  } catch (...) {
  }
  // An approval that crossed the cancel keeps the session.
  auto self = weak.lock();
  if (!self || !self->current(*record) || !record->sessionID.empty()) co_return;
  record->closing = true;
  self->remove(*record);
}

DesktopSessions::Task<> DesktopSessions::cancelFirstLocal(DesktopTarget target) {
  if (!target.firstConsent) co_return;
  const auto withdraw = [target] {
    target.check();
    auto pin = [target](const std::string& presented) {
      if (presented != target.fingerprint) throw core::ZYLDevicePairingError::targetChanged();
    };
    const auto connection =
        core::ZYLSecureConnection::connect(target.computer.address, target.computer.controlPort, *target.identity,
                                           target.store, core::ZYLPeerTrustPolicy::local(pin), kConsentTime);
    struct Closing {
      std::shared_ptr<core::ZYLSecureConnection> connection;
      ~Closing() { connection->close(); }
    } closing{connection};
    const Json envelope =
        host::ZYLLocalAccess::envelope("cancelFirstStream", target.firstConsent->id, target.firstConsent->nonce,
                                       target.localID, "player", target.hostID, target.fingerprint);
    const std::string line = wire::encode(envelope, wire::limit) + "\n";
    connection->send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    // The line feed counts in the read's maximum.
    const platform::Bytes received = connection->receiveLine(wire::limit + 1, kConsentTime);
    const Json reply = wire::object(std::string_view(reinterpret_cast<const char*>(received.data()), received.size()),
                                    wire::limit);
    smart::ZYLSmartJSON::checked(Json{{"op", "local_reply"},
                                      {"value", reply},
                                      {"request", envelope},
                                      {"initiatorKey", target.identity->fingerprint()},
                                      {"targetKey", target.fingerprint}});
  };
  try {
    co_await platform::task::offMain(withdraw);
  } catch (...) {
  }
}

bool DesktopSessions::dismissUnconfirmed(Context& record) {
  if (!current(record) || !record.closing || record.terminalStatus != "unknown") return false;
  remove(record);
  return true;
}

void DesktopSessions::shutdown() {
  quitting = true;
  if (localAccess_) localAccess_->acceptRequests(false);
  if (auto discovery = std::exchange(discovery_, nullptr)) discovery->stop();
  std::exchange(listenerStart_, {}).cancel();
  if (auto listener = std::exchange(listener_, nullptr)) {
    listener->cancel();
    listener->closeAll();
  }
  // Unregistered first, so that a call back into the manager meanwhile finds
  // nothing left to end; the records go when this scope ends.
  const auto records = std::exchange(contexts_, {});
  for (const auto& [id, record] : records) dispose(*record);
}

}  // namespace zyl::player
