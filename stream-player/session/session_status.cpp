// Approval and status: taking over a host's lease, following the session
// until it ends, and the checks of a host snapshot and a resumed request.
#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/lease/session_lease.hpp"
#include "stream-player/session/session_texts.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;
using namespace std::chrono_literals;

namespace {

constexpr auto kInterval = 1s;
constexpr auto kFinalWordInterval = 200ms;

// A deadline of the watch passed: the session is failed like any other
// ending of the watch.
struct DeadlineReached : std::exception {
  const char* what() const noexcept override { return "deadline"; }
};

std::string endedText(const std::string& status) {
  if (status == "denied") return "Permintaan ditolak";
  if (status == "expired") return "Permintaan kedaluwarsa";
  if (status == "stopped") return "Sesi berakhir";
  return "Akses berakhir";
}

SessionLease leaseOf(const DesktopSessions::Context& record) {
  SessionLease lease;
  lease.internet = record.internet != nullptr;
  lease.smartMedia = record.smartMedia;
  lease.rtcIdentity = record.rtcIdentity;
  lease.requestedExtras = record.requestedExtras;
  lease.requestedInputs = record.requestedInputs;
  lease.windowsSignIn = record.windowsSignIn;
  lease.engine = record.engine;
  lease.hostID = record.target.hostID;
  lease.clientID = record.clientID;
  lease.source = record.source;
  lease.stopping = record.stopping;
  lease.requestID = record.requestID;
  lease.enginePort = record.enginePort;
  lease.sessionID = record.sessionID;
  lease.generation = record.generation;
  lease.grant = record.grant;
  lease.grantedExtras = record.grantedExtras;
  lease.grantedInputs = record.grantedInputs;
  lease.terminalStatus = record.terminalStatus;
  return lease;
}

void store(DesktopSessions::Context& record, SessionLease&& lease) {
  record.requestID = std::move(lease.requestID);
  record.enginePort = lease.enginePort;
  record.sessionID = std::move(lease.sessionID);
  record.generation = std::move(lease.generation);
  record.grant = std::move(lease.grant);
  record.grantedExtras = lease.grantedExtras;
  record.grantedInputs = lease.grantedInputs;
  record.terminalStatus = std::move(lease.terminalStatus);
}

}  // namespace

void DesktopSessions::acceptStatus(Context& record, const Json& reply) {
  if (steps.acceptStatus) {
    steps.acceptStatus(record, reply);
    return;
  }
  if (!current(record) || record.closing) throw platform::CancellationError();
  record.target.check();

  SessionLease lease = leaseOf(record);
  SessionLease::Step step;
  try {
    step = lease.accept(reply);
  } catch (...) {
    store(record, std::move(lease));
    throw;
  }
  store(record, std::move(lease));

  const std::string id = record.target.computer.id;
  // Ending the session may drop the caller's last other reference.
  const Record held = context(id);
  const auto report = changed;
  const auto end = ended;
  switch (step) {
    case SessionLease::Step::ignored:
      return;
    case SessionLease::Step::approved:
      if (record.internet) {
        if (!record.smartAudio) {
          auto player = std::make_shared<core::ZYLOpusPlayer>(core::ZYLOpusPlayer::PCMChannels{2});
          if (record.paused) player->setMuted(true);
          record.smartAudio = player;
          record.smartAudioSink->install(std::move(player));
        }
        advanceInternet(record);
      }
      [[fallthrough]];
    case SessionLease::Step::pending:
      if (!record.active) report(id, record.engine == Engine::native ? "Menunggu persetujuan Host" : "Menghubungkan");
      return;
    case SessionLease::Step::windowsUnlocked: {
      const std::string source = SessionLease::encodedSource(record.source);
      const auto reconnect = record.stopping || quitting ? nullptr : record.reconnect;
      const Engine engine = record.engine;
      dispose(record);
      remove(record);
      end(id, "windows_unlocked");
      if (reconnect) reconnect(source, engine);
      return;
    }
    case SessionLease::Step::terminal:
      finish(record, record.terminalStatus.value_or(""));
      return;
  }
}

void DesktopSessions::finish(Context& record, const std::string& status) {
  const std::string id = record.target.computer.id;
  // Ending the session may drop the caller's last other reference.
  const Record held = context(id);
  const auto report = changed;
  const auto end = ended;
  record.terminalStatus = status;
  dispose(record);
  remove(record);
  report(id, endedText(status));
  end(id, status);
}

DesktopSessions::Task<> DesktopSessions::observe(Record record, std::optional<platform::Nanoseconds> terminalDeadline) {
  if (steps.observe) return steps.observe(std::move(record), terminalDeadline);
  return watch(weak_from_this(), std::move(record), terminalDeadline);
}

DesktopSessions::Task<> DesktopSessions::watch(std::weak_ptr<DesktopSessions> weak, Record record,
                                               std::optional<platform::Nanoseconds> terminalDeadline) {
  const platform::Nanoseconds interval = terminalDeadline ? platform::Nanoseconds(kFinalWordInterval) : kInterval;
  const auto watched = [&weak, &record] {
    auto self = weak.lock();
    return self && self->current(*record) && !record->closing ? self : nullptr;
  };
  const auto check = [target = record->target] { target.check(); };
  try {
    // Waiting for a final word, the host is asked at once.
    if (!terminalDeadline) co_await platform::task::sleepFor(interval);
    while (watched()) {
      co_await platform::task::offMain(check);
      if (!watched()) throw platform::CancellationError();
      const platform::Nanoseconds now = platform::monotonicNow();
      if (terminalDeadline && now >= *terminalDeadline) throw DeadlineReached();
      if (record->sessionID.empty() && now >= record->deadline) throw DeadlineReached();
      if (record->stopDeadline && now >= *record->stopDeadline) co_return;

      Task<Json> exchange;
      {
        auto self = watched();
        if (!self) throw platform::CancellationError();
        Json document = wire::envelope("sessionStatus", record->target.localID);
        document["requestId"] = record->requestID;
        exchange = self->control(record, std::move(document), terminalDeadline);
      }
      const Json reply = co_await exchange;
      Task<> smartStart;
      {
        auto self = watched();
        if (!self) throw platform::CancellationError();
        self->acceptStatus(*record, reply);
        if (!terminalDeadline && !record->stopping && record->engine == Engine::smart && !record->internet &&
            record->grant && !record->smart && self->current(*record))
          smartStart = self->startSmart(record);
      }
      if (!smartStart.done()) co_await smartStart;
      co_await platform::task::sleepFor(interval);
    }
  } catch (...) {
  }
  // The task was cancelled, or another path is ending the session: silent.
  // An exchange may throw a CancellationError of its own (the final word's
  // deadline passed before it dialled): that is no cancellation of the watch.
  if (co_await platform::task::stopRequested()) co_return;
  auto self = weak.lock();
  if (!self || !self->current(*record) || record->stopping || record->closing || record->cancelStarted) co_return;
  // Hanging up on a granted session's watch is the host's word that the
  // session is over: its user removed this player, or it no longer knows it.
  if (record->hostHungUp && record->grant) {
    self->finish(*record, "revoked");
    co_return;
  }
  record->hostSilent = true;
  self->fail(*record, std::string(kUnknownStatus));
}

void DesktopSessions::checkResume(Context& record) {
  if (steps.checkResume) {
    steps.checkResume(record);
    return;
  }
  if (!record.target.resumeSource) return;
  if (SessionLease::encodedSource(record.source) != *record.target.resumeSource || !record.target.resumeEngine ||
      *record.target.resumeEngine != record.engine)
    throw smart::ZYLSmartError("source_changed", false, 0);
}

void DesktopSessions::checkSnapshot(const Json& snapshot, const std::string& host, bool windowsSignIn) {
  Json request{{"op", "connection_checked"}, {"snapshot", snapshot}, {"host", host}};
  if (windowsSignIn) request["windows_sign_in"] = true;
  try {
    smart::ZYLSmartJSON::checked(request);
  } catch (const smart::ZYLSmartError& failure) {
    if (failure.code() == "busy") throw DesktopRequestFailure::busy();
    throw;
  }
}

}  // namespace zyl::player
