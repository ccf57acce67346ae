// Starting a stream from a host card: a local desktop session for desktop
// hosts, the cast request (or the host's invitation) for the others; and
// the host's Steam library with its artwork, cached and fetched once per
// game at a time. Network calls run through offMain; every task holds the
// coordinator weakly and checks it again after each await.
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <utility>

#include "platform/secure_random.hpp"
#include "stream-core/control/host_invitation.hpp"
#include "stream-core/control/receiver_casts.hpp"
#include "stream-core/control/steam_library.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace task = platform::task;

namespace {

std::string cannotConnect() { return ZYLCopy::text("Cannot connect", "Tidak dapat terhubung"); }

std::string newNoticeID() {
  std::array<std::uint8_t, 16> bytes{};
  if (platform::fillRandom(bytes) != 0) throw std::runtime_error("random source failed");
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
    text += kDigits[bytes[index] >> 4];
    text += kDigits[bytes[index] & 15];
  }
  return text;
}

// Requests stop of the blocking call a task waits for when the task leaves.
struct StopOnExit {
  std::shared_ptr<std::stop_source> source = std::make_shared<std::stop_source>();
  ~StopOnExit() { source->request_stop(); }
  std::stop_token token() const { return source->get_token(); }
};

bool offersSteam(const core::ZYLDiscoveredHost& host) {
  return host.launchModes.contains("steam_big_picture") || host.launchModes.contains("steam_game");
}

// The user's answer to a recommendation, handed from the main queue to the
// invitation's waiting thread.
struct DecisionAnswer {
  std::mutex mutex;
  std::condition_variable_any given;
  std::optional<bool> value;
  void give(bool answer) {
    std::lock_guard lock(mutex);
    if (!value) value = answer;
    given.notify_all();
  }
};

platform::MainTask<> forwardDecision(platform::MainTask<bool> decision, std::shared_ptr<DecisionAnswer> answer) {
  bool accepted = false;
  try {
    accepted = co_await decision;
  } catch (...) {
    accepted = false;
  }
  answer->give(accepted);
}

}  // namespace

bool ZYLMobileCoordinator::looksLikeImage(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 8> kPNG{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::array<std::uint8_t, 3> kJPEG{0xFF, 0xD8, 0xFF};
  const auto startsWith = [&](const auto& signature) {
    return bytes.size() > signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
  };
  return startsWith(kPNG) || startsWith(kJPEG);
}

std::string ZYLMobileCoordinator::launchModeText(ZYLLaunchMode mode, const std::optional<ZYLSteamGamePresentation>& game) {
  if (mode.value() == ZYLLaunchMode::desktop) return "desktop";
  return game ? "steam_game:" + game->id() : "steam_big_picture";
}

std::optional<core::ZYLDiscoveredHost> ZYLMobileCoordinator::discoveredHost(const std::string& id) const {
  for (const auto& host : snapshot_.hosts)
    if (host.id == id) return host;
  return std::nullopt;
}

// ---- Launch ----

void ZYLMobileCoordinator::launch(const ZYLDevicePresentation& device, ZYLLaunchMode mode,
                                  std::optional<ZYLSteamGamePresentation> game) {
  const auto host = role_ == ZYLUIRole::player ? discoveredHost(device.id()) : std::nullopt;
  if (!host) {
    showFailure(ZYLCopy::text("Connection unavailable", "Koneksi tidak tersedia"),
                ZYLCopy::text("The Host is no longer available.", "Host tidak lagi tersedia."));
    return;
  }
  const auto now = current();
  if (localDesktopAttempt_ || now->streaming) return;
  switch (device.platform().value()) {
    case ZYLDevicePlatform::windows:
    case ZYLDevicePlatform::macOS:
    case ZYLDevicePlatform::linux: {
      if (!receiverService_) return;
      bool acceptable = mode.value() == ZYLLaunchMode::desktop;
      try {
        if (acceptable) localDesktopRequest(now->streamingSettings);
      } catch (const core::ZYLControlError&) {
        acceptable = false;
      }
      if (acceptable) {
        prepareLocalDesktop(*host);
      } else {
        showFailure(cannotConnect(),
                    controlMessage(std::make_exception_ptr(core::ZYLControlError::invalidRequest())));
      }
      return;
    }
    case ZYLDevicePlatform::android:
    case ZYLDevicePlatform::unknown:
      requestCast(*host, launchModeText(mode, game));
      return;
  }
}

void ZYLMobileCoordinator::requestCast(core::ZYLDiscoveredHost host, std::string launchMode) {
  std::string noticeID;
  try {
    noticeID = newNoticeID();
  } catch (...) {
    showFailure(cannotConnect(), controlMessage(std::current_exception()));
    return;
  }
  if (launchTask_) launchTask_->cancel();
  const auto now = current();
  CastRequest request;
  request.launchMode = std::move(launchMode);
  request.store = trustStore_;
  request.localID = localDeviceID_;
  request.deviceName = now->deviceName;
  request.accessCode = receiverAccessCode_;
  const auto size = requestSize(now->streamingSettings.resolution);
  request.width = size.width;
  request.height = size.height;
  request.fps = now->streamingSettings.framesPerSecond;
  setDeviceState(host.id, ZYLDeviceState::connecting);
  setPresentation(&ZYLDashboardPresentation::connectionNotice,
                  ZYLConnectionNotice(noticeID, ZYLConnectionNoticeKind::connecting,
                                      ZYLCopy::text("Connecting to", "Menghubungkan ke") + " " + host.name,
                                      ZYLCopy::text("Waiting for the Host to start the stream.",
                                                    "Menunggu Host memulai stream.")));
  launchTask_ = castTask(weak_from_this(), identityResult(), std::move(host), std::move(request));
}

core::ZYLControlClient::RecommendationDecider ZYLMobileCoordinator::recommendationDecider(Weak weak,
                                                                                        std::string hostName) {
  return [weak = std::move(weak), hostName = std::move(hostName)](
             const core::ZYLHostInviteRecommendation& recommendation, std::stop_token stop) {
    if (weak.expired()) return false;
    auto answer = std::make_shared<DecisionAnswer>();
    platform::MainQueue::async([weak, hostName, recommendation, answer] {
      const auto self = weak.lock();
      if (!self) return answer->give(false);
      self->resolveResolutionDecision(false);
      forwardDecision(self->requestResolutionDecision(hostName, recommendation), answer);
    });
    // The invitation stops this wait when its own deadline passes.
    std::unique_lock lock(answer->mutex);
    if (!answer->given.wait(lock, stop, [&] { return answer->value.has_value(); })) return false;
    return *answer->value;
  };
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::castTask(Weak weak, Task<Identity> identityTask,
                                                            core::ZYLDiscoveredHost host, CastRequest request) {
  const StopOnExit stopping;
  std::exception_ptr failure;
  try {
    // A host paired through local access streams through its desktop session.
    auto paired = [store = request.store, id = host.id] {
      return store->localRecord(id, core::ZYLLocalRole::player).has_value();
    };
    if (co_await task::offMain(paired)) throw core::ZYLControlError::invalidRequest();
    const Identity identity = co_await identityTask;
    core::ZYLStartCastResult result = core::ZYLStartCastResult::cancelled();
    if (host.mode == "invite") {
      auto invite = [host, request, identity, decide = recommendationDecider(weak, host.name),
                     token = stopping.token()] {
        return core::ZYLControlClient::requestHostInvitation(host, request.localID, request.deviceName,
                                                             request.width, request.height, request.fps, *identity,
                                                             request.store, decide, token);
      };
      result = co_await task::offMain(invite);
    } else {
      auto cast = [host, request, identity] {
        return core::ZYLControlClient::startCast(host, request.localID, request.deviceName, request.accessCode,
                                                 request.launchMode, request.width, request.height, request.fps,
                                                 *identity, request.store);
      };
      result = co_await task::offMain(cast);
    }
    if (co_await task::stopRequested()) co_return;
    switch (result.kind()) {
      case core::ZYLStartCastResult::Case::busy:
        throw core::ZYLControlError::busy(result.text());
      case core::ZYLStartCastResult::Case::unavailable:
        throw core::ZYLControlError::rejected(0, result.text());
      case core::ZYLStartCastResult::Case::accepted: {
        std::optional<Task<>> waiting;
        if (const auto self = weak.lock()) waiting = self->waitForIncomingStream(host.name);
        if (!waiting) co_return;
        co_await *waiting;
        if (const auto self = weak.lock())
          self->setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
        co_return;
      }
      case core::ZYLStartCastResult::Case::cancelled:
        if (const auto self = weak.lock()) {
          self->setDeviceState(host.id, ZYLDeviceState::online);
          self->setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
        }
        co_return;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Cancelled while a call ran: its result is dropped, nothing changes.
  if (co_await task::stopRequested()) co_return;
  const auto self = weak.lock();
  if (!self || !failure) co_return;
  self->setDeviceState(host.id, ZYLDeviceState::online);
  try {
    std::rethrow_exception(failure);
  } catch (const platform::CancellationError&) {
    self->setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
    co_return;
  } catch (...) {
  }
  self->showFailure(cannotConnect(), controlMessage(failure));
}

// ---- Steam library ----

void ZYLMobileCoordinator::loadSteamGames(const ZYLDevicePresentation& device) {
  const auto host = role_ == ZYLUIRole::player ? discoveredHost(device.id()) : std::nullopt;
  if (!host || !offersSteam(*host)) {
    setPresentation(&ZYLDashboardPresentation::steamGames, std::vector<ZYLSteamGamePresentation>{});
    return;
  }
  steamGamesTask(weak_from_this(), identityResult(), *host);
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::steamGamesTask(Weak weak, Task<Identity> identityTask,
                                                                  core::ZYLDiscoveredHost host) {
  std::string localID;
  std::shared_ptr<core::ZYLTrustStore> store;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    localID = self->localDeviceID_;
    store = self->trustStore_;
  }
  std::optional<std::vector<core::ZYLSteamGame>> games;
  try {
    const Identity identity = co_await identityTask;
    auto read = [host, localID, identity, store] {
      return core::ZYLControlClient::steamGames(host, localID, *identity, store);
    };
    games = co_await task::offMain(read);
  } catch (...) {
    games.reset();
  }
  const auto self = weak.lock();
  if (!self) co_return;
  if (!games) {
    self->setPresentation(&ZYLDashboardPresentation::steamGames, std::vector<ZYLSteamGamePresentation>{});
    co_return;
  }
  if (self->current()->selectedDeviceID != host.id) co_return;
  std::vector<ZYLSteamGamePresentation> shown;
  shown.reserve(games->size());
  for (const auto& game : *games)
    shown.emplace_back(game.id, game.title, "Steam", game.hasArtwork,
                       self->steamArtworkCache_.get(host.id + ":" + game.id));
  self->setPresentation(&ZYLDashboardPresentation::steamGames, std::move(shown));
}

void ZYLMobileCoordinator::loadSteamArtwork(const ZYLDevicePresentation& device, const ZYLSteamGamePresentation& game) {
  if (role_ != ZYLUIRole::player || !game.hasArtwork() || game.artwork()) return;
  const auto host = discoveredHost(device.id());
  if (!host) return;
  std::string key = host->id + ":" + game.id();
  if (auto cached = steamArtworkCache_.get(key)) {
    installSteamArtwork(std::move(*cached), game.id());
    return;
  }
  if (steamArtworkTasks_.contains(key)) return;
  // The task starts on a later turn of the main queue, after its key is stored.
  auto fetch = steamArtworkTask(weak_from_this(), identityResult(), *host, game.id(), key);
  steamArtworkTasks_.emplace(std::move(key), std::move(fetch));
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::steamArtworkTask(Weak weak, Task<Identity> identityTask,
                                                                    core::ZYLDiscoveredHost host, std::string gameID,
                                                                    std::string key) {
  std::string localID;
  std::shared_ptr<core::ZYLTrustStore> store;
  std::function<bool(std::span<const std::uint8_t>)> isImage;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    localID = self->localDeviceID_;
    store = self->trustStore_;
    isImage = self->environment_.artworkIsImage ? self->environment_.artworkIsImage : looksLikeImage;
  }
  std::optional<std::vector<std::uint8_t>> image;
  try {
    const Identity identity = co_await identityTask;
    auto fetch = [host, localID, gameID, identity, store, isImage]() -> std::optional<std::vector<std::uint8_t>> {
      auto bytes = core::ZYLControlClient::steamArtwork(host, localID, gameID, *identity, store);
      if (!bytes || !isImage(*bytes)) return std::nullopt;
      return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    };
    image = co_await task::offMain(fetch);
  } catch (...) {
    image.reset();
  }
  const auto self = weak.lock();
  if (!self) co_return;
  if (image && self->current()->selectedDeviceID == host.id) {
    self->steamArtworkCache_.put(key, *image);
    self->installSteamArtwork(std::move(*image), gameID);
  }
  self->steamArtworkTasks_.erase(key);
}

void ZYLMobileCoordinator::installSteamArtwork(std::vector<std::uint8_t> artwork, std::string gameID) {
  std::vector<ZYLSteamGamePresentation> games;
  const auto now = current();
  games.reserve(now->steamGames.size());
  for (const auto& game : now->steamGames) {
    games.emplace_back(game.id(), game.title(), game.detail(), game.hasArtwork(),
                       game.id() == gameID ? std::optional(artwork) : game.artwork());
  }
  setPresentation(&ZYLDashboardPresentation::steamGames, std::move(games));
}

}  // namespace zyl::ui
