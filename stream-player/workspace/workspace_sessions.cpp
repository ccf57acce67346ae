// The session windows' state against the desktop sessions: what a session
// shows, changes that reconcile input capture with the host, pause pushed
// to the host, and what the views read of a running session.
#include "platform/log.hpp"
#include "stream-player/extensions/desktop_extensions.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/extension_features.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

namespace {

constexpr std::string_view kLogCategory = "player";

std::int64_t integerMember(const platform::Json& record, const char* name) {
  const auto found = record.find(name);
  if (found == record.end() || !found->is_number_integer()) return 0;
  return found->get<std::int64_t>();
}

}  // namespace

ReviewSession PlayerWorkspace::session(const std::string& id) const {
  const auto& sessions = state_.current()->sessions;
  const auto found = sessions.find(id);
  return found == sessions.end() ? ReviewSession{} : found->second;
}

std::string PlayerWorkspace::sessionStatus(const std::string& id) const {
  const auto& sessions = state_.current()->sessions;
  const auto found = sessions.find(id);
  if (found == sessions.end()) return "Belum ada sesi";
  if (found->second.paused) return "Dijeda";
  return std::string(rawValue(found->second.gate));
}

void PlayerWorkspace::updateSession(const std::string& id, const std::function<void(ReviewSession&)>& change) {
  if (!sessionOpen(id)) return;
  ReviewSessionState next = *state_.current();
  next.update(id, change);
  set(state_, std::move(next));
}

void PlayerWorkspace::edit(const std::string& id, const std::function<void(ReviewSession&)>& change) {
  if (*quitting_.current()) return;
  const bool before = session(id).inputCaptured;
  updateSession(id, change);
  if (isReview) return;
  const auto extensions = features(id);
  if (!extensions) return;
  const bool after = session(id).inputCaptured;
  if (before && !after) {
    extensions->release();
  } else if (!before && after) {
    // Captured only once the host says so, through the features report.
    updateSession(id, [](ReviewSession& session) { session.inputCaptured = false; });
    captures_.insert_or_assign(id, captureTask(weak_from_this(), id, extensions));
  }
}

PlayerWorkspace::Task<> PlayerWorkspace::captureTask(std::weak_ptr<PlayerWorkspace> weak, std::string id,
                                                     std::shared_ptr<DesktopExtensions> extensions) {
  std::string failure;
  try {
    co_await extensions->capture();
    co_return;
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unknown";
  }
  const auto self = weak.lock();
  if (!self) co_return;
  platform::log::notice(kLogCategory, "input capture failed for " + id + ": " + failure);
  self->setResult(id, "Status belum diketahui");
}

void PlayerWorkspace::syncPlayback() {
  if (isReview) return;
  // A copy: pausing reports back into the state.
  const auto sessions = state_.current()->sessions;
  for (const auto& [id, entry] : sessions) desktop->pause(id, entry.paused);
}

std::shared_ptr<DesktopExtensions> PlayerWorkspace::features(const std::string& id) const {
  const auto context = desktop->context(id);
  if (!context) return nullptr;
  const auto running = std::dynamic_pointer_cast<ExtensionFeatures>(context->features);
  return running ? running->extensions : nullptr;
}

PlayerWorkspace::SourceSize PlayerWorkspace::sourceSize(const std::string& id) const {
  const auto context = desktop->context(id);
  if (!context || !context->source.is_object()) return {};
  return {integerMember(context->source, "width"), integerMember(context->source, "height")};
}

}  // namespace zyl::player
