#include "stream-player/window/host_role_internet.hpp"

#include <utility>

namespace zyl::player {

namespace {

HostReadCache::Reads roleReads(host::ZYLHostRole& role) {
  return HostReadCache::Reads{[&role] { return role.availableDesktopInputs(); },
                              [&role] { return role.sourceSnapshot(); }};
}

std::unique_ptr<platform::DisplayWatch> watchSystemDisplays(std::function<void()> changed) {
  const auto displays = platform::systemDisplayService();
  if (!displays) return nullptr;
  return displays->watch(std::move(changed));
}

}  // namespace

HostRoleInternet::HostRoleInternet(host::ZYLHostRole& role)
    : HostRoleInternet(role, roleReads(role), watchSystemDisplays) {}

HostRoleInternet::HostRoleInternet(host::ZYLHostRole& role, HostReadCache::Reads reads, const DisplayWatcher& watcher)
    : role_(role), cache_(std::move(reads)) {
  if (watcher) watch_ = watcher([this] { cache_.refreshNow(); });
}

HostRoleInternet::~HostRoleInternet() { watch_.reset(); }

int HostRoleInternet::availableDesktopInputs() { return cache_.inputs(); }

platform::Json HostRoleInternet::sourceSnapshot() { return cache_.source(); }

void HostRoleInternet::cancelIntent(const std::string& intent) { role_.cancelIntent(intent); }

InternetHost::Route HostRoleInternet::registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                                                       std::shared_ptr<smart::ZYLSmartBroker> broker,
                                                       const std::string& label) {
  return role_.registerInternet(std::move(session), std::move(broker), label);
}

void HostRoleInternet::internetEvent(const Route& route, const Json& event) { role_.internetEvent(route, event); }

void HostRoleInternet::activateInternet(const Route& route, const Json& transcript) {
  role_.activateInternet(route, transcript);
}

void HostRoleInternet::internetDecision(const Route& route, const std::string& request, bool approve) {
  role_.internetDecision(route, request, approve);
}

void HostRoleInternet::internetStream(const Route& route, const std::string& kind,
                                      std::shared_ptr<smart::ZYLSmartByteStream> stream) {
  role_.internetStream(route, kind, std::move(stream));
}

void HostRoleInternet::closeInternet(const Route& route) { role_.closeInternet(route); }

void HostRoleInternet::checkInternetIntent(const Route& route) { role_.checkInternetIntent(route); }

}  // namespace zyl::player
