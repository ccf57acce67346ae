#include "stream-player/window/host_role_internet.hpp"

#include <utility>

#include "smart-client/bridge/smart_error.hpp"

namespace zyl::player {

namespace {

HostRoleInternet::Reads roleReads(host::ZYLHostRole& role) {
  HostRoleInternet::Reads reads;
  reads.inputs = [&role] { return role.availableDesktopInputs(); };
  reads.source = [&role] { return role.sourceSnapshot(); };
  reads.watch = [](std::function<void()> changed) -> std::unique_ptr<platform::DisplayWatch> {
    const auto displays = platform::systemDisplayService();
    if (!displays) return nullptr;
    return displays->watch(std::move(changed));
  };
  return reads;
}

}  // namespace

HostRoleInternet::HostRoleInternet(host::ZYLHostRole& role) : HostRoleInternet(role, roleReads(role)) {}

HostRoleInternet::HostRoleInternet(host::ZYLHostRole& role, Reads reads) : role_(role), reads_(std::move(reads)) {
  worker_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
  if (reads_.watch) watch_ = reads_.watch([this] { refreshNow(); });
}

HostRoleInternet::~HostRoleInternet() {
  // The watch first: its callback reaches the worker's fields.
  watch_.reset();
  worker_.request_stop();
  wake_.notify_all();
}

void HostRoleInternet::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    int inputs = 0;
    try {
      inputs = reads_.inputs();
    } catch (...) {
      inputs = 0;
    }
    std::optional<Json> source;
    try {
      source = reads_.source();
    } catch (...) {
      source.reset();
    }
    std::unique_lock hold(lock_);
    inputs_ = inputs;
    source_ = std::move(source);
    ++completed_;
    wake_.wait_for(hold, stop, kRefreshInterval, [this] { return due_; });
    due_ = false;
  }
}

void HostRoleInternet::refreshNow() {
  {
    const std::lock_guard hold(lock_);
    due_ = true;
  }
  wake_.notify_all();
}

std::uint64_t HostRoleInternet::reads() const {
  const std::lock_guard hold(lock_);
  return completed_;
}

int HostRoleInternet::availableDesktopInputs() {
  const std::lock_guard hold(lock_);
  return inputs_;
}

platform::Json HostRoleInternet::sourceSnapshot() {
  const std::lock_guard hold(lock_);
  if (!source_) throw smart::ZYLSmartError("desktop_not_ready", false, 0);
  return *source_;
}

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
