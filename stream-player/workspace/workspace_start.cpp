// Starting and stopping the player role: preferences and appearance at
// launch, the key monitor, the player's own listener once the codec
// inspection is done, the first scan; and everything stopped again.
#include <algorithm>
#include <chrono>

#include "platform/log.hpp"
#include "platform/main_queue.hpp"
#include "platform/process_arguments.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-player/workspace/error_text.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

using namespace std::chrono_literals;
using platform::Json;
namespace task = platform::task;

namespace {

constexpr std::string_view kLogCategory = "player";
constexpr auto kInspectionPoll = 100ms;
constexpr auto kCaptureDelay = 1s;

// The value after `name` on the command line, if any.
std::optional<std::string> argumentValue(const std::vector<std::string>& arguments, std::string_view name) {
  const auto found = std::find(arguments.begin(), arguments.end(), name);
  if (found == arguments.end() || std::next(found) == arguments.end()) return std::nullopt;
  return *std::next(found);
}

}  // namespace

void PlayerWorkspace::start() {
  if (keyboardMonitor) return;
  windows->registerFonts();
  loadPreferences();
  PlayerPreferences draft = *draft_.current();
  if (platform::processArgumentsContain("--dark")) draft.appearance = "dark";
  if (platform::processArgumentsContain("--light")) draft.appearance = "light";
  set(draft_, std::move(draft));
  applyAppearance();
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  if (!isReview) receiverStartup = receiverStartupTask(weak);
  keyboardMonitor = windows->installKeyMonitor([weak](const PlayerKeyEvent& event) {
    const auto workspace = weak.lock();
    return workspace && workspace->sessionShortcut(event);
  });
  if (!isReview) {
    search();
  } else if (auto folder = argumentValue(platform::processArguments(), "--capture")) {
    platform::MainQueue::after(kCaptureDelay, [weak, folder = std::move(*folder)] {
      const auto workspace = weak.lock();
      if (workspace && workspace->captureRun) workspace->captureRun(folder);
    });
  }
}

void PlayerWorkspace::loadPreferences() {
  std::optional<Json> stored;
  try {
    stored = defaults.object(kPreferencesKey);
    if (!stored) return;
    if (!stored->is_string()) throw std::runtime_error("not data");
    const PlayerPreferences loaded = platform::parseJson(stored->get<std::string>()).get<PlayerPreferences>();
    set(preferences_, loaded);
    set(draft_, loaded);
  } catch (const std::exception& error) {
    platform::log::notice(kLogCategory, std::string("stored preferences ignored: ") + error.what());
  }
}

PlayerWorkspace::Task<> PlayerWorkspace::receiverStartupTask(std::weak_ptr<PlayerWorkspace> weak) {
  std::exception_ptr failure;
  try {
    for (;;) {
      bool checking = false;
      {
        const auto self = weak.lock();
        if (!self) co_return;
        checking = self->inspectionChecking && self->inspectionChecking();
      }
      if (!checking) break;
      co_await task::sleepFor(kInspectionPoll);
    }
    if (co_await task::stopRequested()) co_return;
    std::optional<platform::UserDefaults> defaults;
    {
      const auto self = weak.lock();
      if (!self || *self->quitting.current()) co_return;
      defaults = self->defaults;
    }
    auto makeIdentity = [] { return std::make_shared<core::ZYLDeviceIdentity>(PlayerPeerConnection::kPlayerNamespace); };
    const std::shared_ptr<core::ZYLDeviceIdentity> identity = co_await task::offMain(makeIdentity);
    std::shared_ptr<DesktopSessions> desktop;
    {
      const auto self = weak.lock();
      if (!self || *self->quitting.current()) co_return;
      desktop = self->desktop;
    }
    struct Stores {
      std::shared_ptr<host::ZYLLocalStore> local;
      std::shared_ptr<core::ZYLTrustStore> tls;
    };
    // The device id is written back to the defaults file: off the main queue too.
    auto openStores = [defaults = *defaults, key = identity->fingerprint()]() mutable {
      const std::string id = PlayerPeerConnection::localDeviceID(defaults);
      return Stores{std::make_shared<host::ZYLLocalStore>(id, key, "player"),
                    core::ZYLTrustStore::create(PlayerPeerConnection::kPlayerNamespace)};
    };
    const Stores stores = co_await task::offMain(openStores);
    co_await desktop->startLocal(identity, stores.local, stores.tls);
    if (const auto self = weak.lock()) self->localRefresh_ = self->refreshLocalRecords();
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (co_await task::stopRequested()) co_return;
  const auto self = weak.lock();
  if (!self) co_return;
  const std::string text = errorText(failure);
  platform::log::error(kLogCategory, "player listener did not start: " + text);
  self->setResult(std::string(kReceiverStartupKey), text);
}

void PlayerWorkspace::shutdown() {
  if (receiverStartup) receiverStartup->cancel();
  receiverStartup.reset();
  if (keyboardMonitor) windows->removeKeyMonitor(keyboardMonitor);
  keyboardMonitor.reset();
  if (discoveryTask) discoveryTask->cancel();
  if (localRefresh_) localRefresh_->cancel();
  localRefresh_.reset();
  for (const auto& entry : peers) entry.second->cancel();
  // A first-stream question still open is abandoned: none.
  while (!localDrafts.empty()) {
    const std::string id = localDrafts.begin()->first;
    finishFirstLocal(id, std::nullopt);
  }
  for (auto& entry : captures_) entry.second.cancel();
  captures_.clear();
  if (reviewCapture_) reviewCapture_->cancel();
  desktop->shutdown();
}

void PlayerWorkspace::setQuitting(bool value) { set(quitting_, value); }

void PlayerWorkspace::setResult(const std::string& id, std::optional<std::string> text) {
  auto results = *results_.current();
  if (text) {
    results[id] = std::move(*text);
  } else if (!results.erase(id)) {
    return;
  }
  set(results_, std::move(results));
}

}  // namespace zyl::player
