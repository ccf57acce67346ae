// What the player hands a quit: its running work as quit activities, and
// the fence that keeps new work out while the quit runs.
#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "platform/clock.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

namespace {

using namespace std::chrono_literals;

constexpr auto kSessionWait = 15s;
// Only these statuses confirm an end; a context with another terminal status, or with none yet,
// counts as not ended.
constexpr std::array<std::string_view, 5> kEnded = {"stopped", "cancelled", "revoked", "expired", "denied"};

std::string playerTitle(const std::string& name) { return "Player \u2192 " + name; }

bool ended(const DesktopSessions::Context& context) {
  return context.terminalStatus &&
         std::find(kEnded.begin(), kEnded.end(), *context.terminalStatus) != kEnded.end();
}

// The context's stop deadline (monotonic) as an instant of the boot clock.
platform::Nanoseconds bootInstant(platform::Nanoseconds monotonic) {
  // The two clocks have different origins, so only the remaining time is carried over: a deadline
  // of 110 s at monotonic 100 s and boot 500 s becomes boot 510 s.
  return platform::bootNow() + (monotonic - platform::monotonicNow());
}

}  // namespace

// The id changes as soon as the context takes on another request, session or generation, which is
// how an activity's stop notices that its record was reused. An empty session ID leaves two colons
// in a row.
std::string PlayerWorkspace::sessionActivityID(const DesktopSessions::Context& context) {
  return std::string(kSessionActivityPrefix) + context.clientID + ":" + context.requestID + ":" + context.sessionID +
         ":" + context.generation;
}

// Builds the list anew on each call, so the ids must come out the same for the same work; sessions
// get theirs from the context's fields, preflights from a kept serial number.
std::vector<QuitActivity> PlayerWorkspace::quitActivities() {
  std::vector<QuitActivity> activities;
  if (isReview) {
    // std::map keys are already in ascending order.
    for (const auto& [id, session] : state_.current()->sessions) {
      (void)session;
      activities.push_back(reviewActivity(id));
    }
    return activities;
  }
  // The keys are weak and do not keep a connection alive; entries of vanished connections are
  // dropped here.
  std::erase_if(preflightSerials_, [](const auto& entry) { return entry.first.expired(); });
  for (const auto& [id, peer] : busyPreflights()) {
    // A computer that already has a desktop context is listed below as a session, so it is not
    // listed twice.
    if (!desktop->context(id)) activities.push_back(preflightActivity(id, peer));
  }
  for (const auto& id : desktop->ids()) {
    if (const auto record = desktop->context(id)) activities.push_back(sessionActivity(record));
  }
  return activities;
}

QuitActivity PlayerWorkspace::reviewActivity(const std::string& id) {
  QuitActivity activity;
  activity.id = std::string(kReviewActivityPrefix) + id;
  activity.title = playerTitle(computer(id).name);
  activity.stop = [weak = weak_from_this(), id](QuitActivity::Done done) {
    const auto self = weak.lock();
    if (!self) return done(false);
    ReviewSessionState next = *self->state_.current();
    next.sessions.erase(id);
    // The foreground must not name a session that was just erased.
    if (next.foreground == id) next.foreground.reset();
    self->set(self->state_, std::move(next));
    const auto key = sessionKey(id);
    if (self->windows->isOpen(key)) self->windows->closeWindow(key);
    done(true);
  };
  return activity;
}

QuitActivity PlayerWorkspace::preflightActivity(const std::string& id,
                                                const std::shared_ptr<PlayerPeerConnection>& peer) {
  // try_emplace leaves an existing entry alone, and the counter moves only for a new one. With the
  // counter at 4, a new connection gets 4 and the counter becomes 5; the next call finds 4 again.
  auto [serial, added] = preflightSerials_.try_emplace(peer, nextPreflightSerial_);
  if (added) ++nextPreflightSerial_;
  QuitActivity activity;
  activity.id = std::string(kPreflightActivityPrefix) + id + ":" + std::to_string(serial->second);
  activity.title = playerTitle(computer(id).name);
  // Holds the connection itself, so it can still be cancelled after dropPeer has removed it from
  // `peers`.
  activity.stop = [peer](QuitActivity::Done done) {
    peer->cancel();
    done(true);
  };
  return activity;
}

QuitActivity PlayerWorkspace::sessionActivity(const DesktopSessions::Record& record) {
  QuitActivity activity;
  activity.id = sessionActivityID(*record);
  activity.title = playerTitle(record->target.computer.name);
  // Fixed when the activity is made, while the record may change later; it chooses between stop
  // and cancel and decides whether the record's stop deadline counts.
  const bool hadSession = !record->sessionID.empty();
  // Evaluated on each call, so a stopDeadline set on the record after the activity was made is
  // still picked up.
  activity.deadline = [record, hadSession]() -> std::optional<platform::Nanoseconds> {
    if (hadSession && record->stopDeadline) return bootInstant(*record->stopDeadline);
    return platform::bootNow() + kSessionWait;
  };
  activity.confirmed = [record] { return ended(*record); };
  activity.stop = [weak = weak_from_this(), record, id = activity.id, hadSession](QuitActivity::Done done) {
    // 1. Gone; 2. the context has moved on to other work.
    const auto self = weak.lock();
    if (!self) return done(false);
    if (sessionActivityID(*record) != id) return done(false);
    // 4. Another object, or none, under its computer: nothing to stop.
    const std::string computerID = record->target.computer.id;
    // Compares the record objects, not just the computer: stop and cancel take a computer ID and
    // would otherwise hit a newer context under the same ID.
    if (self->desktop->context(computerID) != record) return done(ended(*record));
    // 3.1–3.2. Paused with its input released.
    self->updateSession(computerID, [](ReviewSession& session) {
      session.paused = true;
      session.inputCaptured = false;
    });
    if (record->features) record->features->setPaused(true);
    // 3.3.
    if (hadSession) {
      self->desktop->stop(computerID);
    } else {
      self->desktop->cancel(computerID);
      // A request the host never received has nothing left to confirm.
      if (record->requestID.empty() && self->desktop->context(computerID) != record) return done(true);
    }
    // 3.4–3.5.
    if (record->task.done()) return done(ended(*record));
    // `done` travels with the coroutine and is called there, once the session's task has finished.
    awaitSessionEnd(record->task, record, std::move(done));
  };
  return activity;
}

// The parameters are taken by value because the coroutine outlives its caller; its frame keeps the
// record and the callback.
PlayerWorkspace::Task<> PlayerWorkspace::awaitSessionEnd(Task<> task, DesktopSessions::Record record,
                                                         QuitActivity::Done done) {
  try {
    // A failing task is swallowed: the terminal status decides the outcome, and `done` has to run
    // either way.
    co_await task;
  } catch (...) {
  }
  done(ended(*record));
}

// The flags go up before the running work is swept, so that showRequest, the question task and an
// accepted connection already refuse when the cancelling starts. Lowering the fence resets the
// flags and the local access, then returns.
void PlayerWorkspace::fenceForQuit(bool fence) {
  // 1.
  set(quitting_, fence);
  desktop->quitting = fence;
  // 2.
  if (const auto access = desktop->localAccess()) access->acceptRequests(!fence);
  if (!fence) return;
  // 3.1. The same steps as the connection's own cancel.
  for (const auto& [id, peer] : busyPreflights()) {
    (void)id;
    peer->cancel();
  }
  // 3.2.
  for (const auto& [id, session] : std::map(state_.current()->sessions)) {
    (void)session;
    // The loop walks a copy of the sessions, since updateSession changes the state they come from.
    updateSession(id, [](ReviewSession& open) {
      open.paused = true;
      open.inputCaptured = false;
    });
    desktop->pause(id, true);
  }
  // 3.3.
  for (const auto& id : desktop->ids()) {
    // The records stay in the desktop, so quitActivities can still list them and their stops can
    // still wait for them.
    if (const auto record = desktop->context(id)) record->acceptsCallbacks = false;
  }
}

}  // namespace zyl::player
