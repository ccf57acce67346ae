#include "stream-player/account/internet_client.hpp"

#include "platform/application_support.hpp"
#include "platform/clock.hpp"

namespace zyl::player {
namespace {

// Where the engine keeps the role's account record; the client only looks
// whether it is there.
std::filesystem::path storeOf(InternetRole role) {
  return platform::applicationSupportDirectory() / "ZYL Stream" / "Internet" / (std::string(rawValue(role)) + ".json");
}

}  // namespace

std::shared_ptr<InternetClient> InternetClient::create(InternetRole role, const platform::UserDefaults& defaults,
                                                       InternetIdentityProvider identity, bool enabled) {
  return create(role, defaults, std::move(identity), enabled, InternetEngine::real());
}

std::shared_ptr<InternetClient> InternetClient::create(InternetRole role, const platform::UserDefaults&,
                                                       InternetIdentityProvider identity, bool enabled,
                                                       InternetEngine engine) {
  auto client = std::make_shared<InternetClient>(Private{}, role, std::move(identity), enabled, std::move(engine));
  // Inert in review mode: no task ever exists.
  if (client->live_) client->timer_ = poll(client, client->store_);
  return client;
}

InternetClient::InternetClient(Private, InternetRole role, InternetIdentityProvider provider, bool live,
                               InternetEngine engine)
    : role(role), provider_(std::move(provider)), live_(live), store_(storeOf(role)), engine_(std::move(engine)) {}

InternetClient::~InternetClient() {
  if (timer_) timer_->cancel();
  if (task_) task_->cancel();
}

bool InternetClient::fresh(double now) const {
  return *status_.current() == InternetStatus::connected && checked_ && now - *checked_ < kFreshSeconds;
}

std::string_view InternetClient::statusKey() const {
  switch (*status_.current()) {
    case InternetStatus::inactive: return "inactive";
    case InternetStatus::connecting: return "connecting";
    case InternetStatus::connected: return fresh(platform::uptimeSeconds()) ? "connected" : "unavailable";
    case InternetStatus::authFailed: return "auth_failed";
    case InternetStatus::unavailable: return "unavailable";
  }
  return "unavailable";
}

std::string_view InternetClient::detailKey() const {
  switch (*status_.current()) {
    case InternetStatus::inactive: return "inactive_detail";
    case InternetStatus::connecting: return "connecting";
    case InternetStatus::connected:
      if (role == InternetRole::player && *smartIntegrityFailed_.current()) return "smart_payload_integrity";
      return *supported_.current() ? "transport_ready" : "transport";
    case InternetStatus::authFailed: return "auth_detail";
    case InternetStatus::unavailable: return "unavailable_detail";
  }
  return "unavailable_detail";
}

bool InternetClient::acceptingRequests() const {
  return role == InternetRole::host && fresh(platform::uptimeSeconds()) && *enabled_.current() &&
         availabilityIntent_.value_or(true) && !closed_;
}

void InternetClient::setAvailability(bool on) {
  if (role == InternetRole::player) return;
  availabilityIntent_ = on;
  if (!on) {
    dropBroker();
    tellInvalidated();
  }
  refresh(on, false);
}

void InternetClient::refresh() { refresh(std::nullopt, false); }

void InternetClient::setBrowsing(bool browsing) {
  if (browsing == browsing_) return;
  browsing_ = browsing;
  refresh(std::nullopt, true);
}

void InternetClient::close() {
  closed_ = true;
  if (timer_) timer_->cancel();
  timer_.reset();
  // The refresh ends through its own failure path, which clears `task_`.
  if (task_) task_->cancel();
  closeBroker();
  tellInvalidated();
  broker_.reset();
  accountOwner_.reset();
}

void InternetClient::closeBroker() {
  if (broker_) engine_.closeBroker(*broker_);
}

void InternetClient::dropBroker() {
  closeBroker();
  broker_.reset();
}

void InternetClient::tellInvalidated() const {
  if (invalidated) invalidated();
}

void InternetClient::publishStatusForTest(InternetStatus value) { set(status_, value); }
void InternetClient::setCheckedForTest(std::optional<double> value) { checked_ = value; }
void InternetClient::publishDevicesForTest(std::vector<InternetDevice> value) { set(devices_, std::move(value)); }
void InternetClient::setSnapshotForTest(Json value) { snapshot_ = std::move(value); }
void InternetClient::publishActivatedForTest(bool value) { set(activated_, value); }
void InternetClient::publishBusyForTest(bool value) { set(busy_, value); }
void InternetClient::publishEnabledForTest(bool value) { set(enabled_, value); }

}  // namespace zyl::player
