#include "stream-host/desktop-broker/desktop_host_service.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop-broker/impl/desktop_host_entry.hpp"

namespace zyl::host {

namespace wire = smart::DesktopWire;
using Json = platform::Json;

namespace {

Json header(std::string_view status) {
  return Json{{"product", wire::kHostProduct},
              {"protocolVersion", contract::control},
              {"desktopVersion", contract::desktop},
              {"status", status}};
}

}  // namespace

std::int64_t DesktopHostService::Entry::remaining(std::uint64_t now) const {
  const bool counting =
      state == DesktopLeaseState::pending || (state == DesktopLeaseState::approved && engine == ZYLStreamEngine::smart);
  if (!counting || now >= deadline) return 0;
  return static_cast<std::int64_t>((deadline - now) / 1'000'000);
}

std::shared_ptr<DesktopHostService> DesktopHostService::create(std::string hostID, Source source, Occupied occupied,
                                                               Trusted trusted, Settings settings) {
  return std::shared_ptr<DesktopHostService>(new DesktopHostService(
      std::move(hostID), std::move(source), std::move(occupied), std::move(trusted), std::move(settings)));
}

DesktopHostService::DesktopHostService(std::string hostID, Source source, Occupied occupied, Trusted trusted,
                                       Settings settings)
    : hostID_(std::move(hostID)),
      clock_(settings.clock ? std::move(settings.clock)
                            : Clock([] { return static_cast<std::uint64_t>(platform::monotonicNow().count()); })),
      source_(std::move(source)),
      occupied_(std::move(occupied)),
      trusted_(std::move(trusted)),
      selectedEngine_(settings.selectedEngine ? std::move(settings.selectedEngine) : SelectedEngine([] {
        return selectedStreamEngine(platform::UserDefaults::standard());
      })),
      leases_(settings.leases ? std::move(*settings.leases) : DesktopLeaseEnvironment::standard()),
      publish_(settings.publish ? std::move(settings.publish)
                                : Publish([leases = leases_](const DesktopEngineAuthorization& authorization) {
                                    authorization.publish(leases);
                                  })),
      fence_(settings.fence ? std::move(settings.fence)
                            : Fence([leases = leases_](const DesktopEngineAuthorization& authorization) {
                                authorization.fence(leases);
                              })) {}

DesktopHostService::~DesktopHostService() = default;

std::uint16_t DesktopHostService::defaultSmartMask(const RuntimeCodecProfile&) { return 0; }

void DesktopHostService::install(Hooks hooks) {
  std::lock_guard guard(lock_);
  hooks_ = std::move(hooks);
}

void DesktopHostService::setClosing(bool closing) {
  std::lock_guard guard(lock_);
  closing_ = closing;
}

bool DesktopHostService::closing() const {
  std::lock_guard guard(lock_);
  return closing_;
}

Json DesktopHostService::handle(const Json& document, const DesktopHostPeer& peer, bool hostConsent,
                                int localInputs) noexcept {
  try {
    std::lock_guard guard(lock_);
    return dispatch(document, peer, hostConsent, localInputs);
  } catch (const wire::Failure& failure) {
    return error(failure.kind() == wire::Failure::Case::unsupported ? "unsupported" : "invalid_request");
  } catch (const smart::ZYLSmartError& failure) {
    return error(failure.code() == "local_rtc_not_ready" ? "not_ready" : "failed");
  } catch (...) {
    return error("failed");
  }
}

std::vector<DesktopHostLease> DesktopHostService::snapshots(bool reconciling) {
  std::lock_guard guard(lock_);
  if (reconciling) reconcile();
  std::vector<DesktopHostLease> leases;
  leases.reserve(entries_.size());
  for (const EntryPointer& entry : entries_) leases.push_back(snapshot(*entry));
  return leases;
}

bool DesktopHostService::busy() const {
  std::lock_guard guard(lock_);
  return std::any_of(entries_.begin(), entries_.end(), [](const EntryPointer& entry) { return live(entry->state); });
}

std::uint16_t DesktopHostService::smartMask(const RuntimeCodecProfile& profile) const {
  std::function<std::uint16_t(const RuntimeCodecProfile&)> hook;
  {
    std::lock_guard guard(lock_);
    hook = hooks_.smartMask;
  }
  return hook ? hook(profile) : defaultSmartMask(profile);
}

Json DesktopHostService::message(const Entry& entry) const {
  const auto& authorization = entry.authorization;
  Json reply = header(word(entry.state));
  reply["hostId"] = hostID_;
  reply["clientRequestId"] = entry.clientID;
  reply["requestId"] = entry.requestID;
  reply["sessionId"] = authorization ? authorization->session : "";
  reply["authorizationGeneration"] = authorization ? authorization->generation : "";
  reply["transportToken"] = authorization ? std::to_string(authorization->token) : "0";
  reply["enginePort"] = kEnginePort;
  reply["expiresInMs"] = entry.remaining(clock_());
  reply["source"] = entry.geometry.snapshot();
  reply["grantedScopes"] = authorization
                               ? wire::requestedScopes(entry.audio, entry.grantedInputs != 0 ? wire::kInputScope : 0)
                               : Json{{"video", false}, {"audio", false}, {"input", false}};
  if (entry.peer.internet) {
    reply["rtc"] = entry.peer.internet->rtc();
    if (entry.smartMedia) reply["internetMedia"] = *entry.smartMedia;
    reply["inputDevices"] = entry.grantedInputs;
  } else if (entry.engine == ZYLStreamEngine::smart) {
    reply["localEngine"] = "smart";
    if (entry.smartMedia) reply["smartMedia"] = *entry.smartMedia;
  }
  return reply;
}

Json DesktopHostService::error(std::string_view code) { return header(code); }

DesktopHostService::EntryPointer DesktopHostService::find(const std::string& requestID) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const EntryPointer& entry) { return entry->requestID == requestID; });
  return found == entries_.end() ? nullptr : *found;
}

DesktopHostService::EntryPointer DesktopHostService::authorized(const std::string& session,
                                                                const std::string& generation,
                                                                const DesktopHostPeer* peer) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const EntryPointer& entry) {
    return entry->authorization && entry->authorization->session == session &&
           entry->authorization->generation == generation && (!peer || entry->peer == *peer);
  });
  return found == entries_.end() ? nullptr : *found;
}

DesktopHostLease DesktopHostService::snapshot(const Entry& entry) const {
  return DesktopHostLease{entry.peer,
                          entry.requestID,
                          entry.clientID,
                          entry.name,
                          entry.state,
                          entry.geometry,
                          entry.audio,
                          entry.media,
                          entry.authorization,
                          entry.stopping,
                          entry.remaining(clock_()),
                          entry.engine,
                          entry.smartMedia,
                          entry.requestedInputs,
                          entry.grantedInputs};
}

int DesktopHostService::availableInputs() const { return hooks_.availableInputs ? hooks_.availableInputs() : 0; }

void DesktopHostService::notify() {
  entriesChanged_.notify_all();
  platform::MainQueue::async([weak = weak_from_this()] {
    const auto service = weak.lock();
    if (!service) return;
    std::function<void()> changed;
    {
      std::lock_guard guard(service->lock_);
      changed = service->hooks_.changed;
    }
    if (changed) changed();
  });
}

}  // namespace zyl::host
