// The request road on the local network: one task per record from the
// target check to the session's end, and the failure table that reports
// how it ended.
#include <string>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/secure-control/input_selection.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/records/internet_copy.hpp"
#include "stream-player/records/media_error.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/session_texts.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;

namespace {

// Input devices (mouse 1, keyboard 2, gamepad 4) the host offers.
int availableInputs(const DesktopSessions::Context& record) {
  if ((record.availableExtras & wire::kInputScope) == 0) return 0;
  return record.gamepadAvailable ? 7 : 3;
}

smart::ZYLSmartError scopeDenied() { return smart::ZYLSmartError("scope_denied", false, 0); }

std::string smartText(std::string_view key) {
  return InternetCopy::text(key, !host::ZYLHostRoleText::usesIndonesian());
}

}  // namespace

Json DesktopSessions::sessionRequest(const Context& record) {
  Json document = wire::envelope("requestSession", record.target.localID);
  document["receiverName"] = "ZYL Stream Player " + std::string(core::kThisPlatformName);
  document["clientRequestId"] = record.clientID;
  document["sourceId"] = "default";
  document["sourceGeneration"] = wire::id(record.source, "generation");
  if (record.windowsSignIn) {
    document["scopes"] = Json{{"video", true}, {"audio", false}, {"input", true}};
    document["windows_sign_in"] = true;
  } else {
    document["scopes"] = wire::requestedScopes(true, record.requestedExtras);
  }
  if (record.media) document["media"] = record.media->json();
  if (record.engine == Engine::smart) {
    if (!record.smartMedia) throw DesktopRequestFailure::noProfile();
    document["localEngine"] = "smart";
    document["smartMedia"] = *record.smartMedia;
  }
  return document;
}

DesktopSessions::Task<> DesktopSessions::road(std::weak_ptr<DesktopSessions> weak, Record record,
                                              smart::DesktopMediaProfile media,
                                              std::optional<PlayerStreamingPreferences> preferences,
                                              std::optional<host::ZYLLocalPending> intent) {
  const DesktopTarget target = record->target;
  auto retry = [weak, target, media, preferences, intent] {
    if (auto self = weak.lock()) self->request(target, media, preferences, intent);
  };
  // After every await: the manager must still exist and the record still be
  // the registered, unended one; otherwise the road ends without a word.
  auto manager = [&weak, &record] { return liveManager(weak, *record); };
  try {
    if (weak.expired()) co_return;
    // The check reads the local store's files (or asks the internet
    // authority): off the main queue, on a copy of the target.
    // Named, not a temporary of the co_await: g++ 12 destroys such
    // temporaries twice when they hold more than trivial captures.
    const auto check = [target] { target.check(); };
    co_await platform::task::offMain(check);
    Task<> step;
    {
      auto self = manager();
      step = preferences ? self->prepareMedia(record, *preferences, intent)
                         : self->snapshotMedia(record, media, intent);
    }
    co_await step;

    if (record->engine == Engine::native) {
      if (!record->target.localStore) throw core::ZYLSecurityError::staleAuthorization();
      step = manager()->startLocal(record->target.identity, record->target.localStore, record->target.store);
      co_await step;
    }

    Task<Json> exchange;
    {
      auto self = manager();
      std::optional<int> permission;
      if (record->target.localRecord) permission = record->target.localRecord->inputDevices;
      const host::ZYLInputSelection selection(record->grantedInputs, availableInputs(*record), permission);
      if (selection.requiresReview && (intent || record->target.firstConsent)) throw scopeDenied();
      record->grantedInputs = selection.selected;
      if (record->windowsSignIn) {
        if (selection.selected != 2) throw scopeDenied();
        record->requestedExtras = wire::kInputScope;
      } else {
        record->requestedExtras = selection.selected != 0 ? wire::kInputScope : 0;
      }
      Json document = sessionRequest(*record);
      record->deadline = platform::monotonicNow() + kAnswerTime;
      record->requestSubmitted = true;
      exchange = self->control(record, std::move(document), std::nullopt);
    }
    const Json reply = co_await exchange;

    Task<> smartStart;
    {
      auto self = manager();
      if (wire::busyReply(reply)) throw DesktopRequestFailure::busy();
      const auto status = reply.find("status");
      if (status == reply.end() || !status->is_string() ||
          (status->get<std::string>() != "pending" && status->get<std::string>() != "approved"))
        throw wire::Failure::invalid();
      self->acceptStatus(*record, reply);
      if (record->engine == Engine::smart && record->grant) smartStart = self->startSmart(record);
    }
    if (!smartStart.done()) co_await smartStart;

    step = manager()->observe(record, std::nullopt);
    co_await step;
  } catch (...) {
    if (auto self = weak.lock()) self->roadFailed(record, std::current_exception(), retry);
  }
}

void DesktopSessions::roadFailed(const Record& record, std::exception_ptr error, std::function<void()> retry) {
  // Another operation is already ending the session, or a newer record
  // replaced this one: it stays silent.
  if (!live(*record)) return;
  // An end of the media handed the session to the host's final word, which
  // cancelled the road: that observation reports, not the road.
  if (!record->acceptsCallbacks) {
    try {
      std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
      return;
    } catch (...) {
    }
  }
  const std::string id = record->target.computer.id;
  const bool smartEngine = record->engine == Engine::smart;
  const auto report = changed;
  const auto alert = smartPreflightFailed;
  // Ends the record here: released, unregistered, then told.
  auto end = [&](const std::string& text) {
    dispose(*record);
    remove(*record);
    report(id, text);
  };
  try {
    std::rethrow_exception(error);
  } catch (const MediaError& failure) {
    if (failure.kind() == MediaError::Case::bitrateLimit) {
      const std::string text = bitrateLimitText(failure.limit());
      end(text);
      if (smartEngine) alert(text, retry);
      return;
    }
  } catch (const DesktopRequestFailure& failure) {
    end(std::string(failure.rawValue()));
    if (failure.kind() != DesktopRequestFailure::Case::busy && smartEngine && !record->requestSubmitted)
      alert(smartText("smart_local_media"), retry);
    return;
  } catch (const smart::ZYLSmartError& failure) {
    // A codec inspection, the host's or this device's, outlasted the wait:
    // it is neither the host's fault nor this engine's.
    if (!record->requestSubmitted && failure.code() == "codec_pending") {
      end(host::ZYLHostRoleText::localizedCopy(kInspectionRunning));
      return;
    }
    if (!record->requestSubmitted && smartEngine) {
      const std::string text =
          smartText(failure.code() == "stream_engine_unavailable" ? "smart_local_unavailable" : "smart_local_media");
      end(text);
      alert(text, retry);
      return;
    }
  } catch (...) {
  }
  if (record->requestSubmitted) {
    fail(*record, std::string(kUnknownStatus));
  } else {
    end(std::string(DesktopRequestFailure::invalidHost().rawValue()));
  }
}

}  // namespace zyl::player
