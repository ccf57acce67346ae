// Local desktop sessions with Windows, macOS and Linux hosts: the
// preparation that pairs first, the start that checks and binds the one
// session, its task, the fence, the finish and the user's stop, and the
// sign-in keyboard. Every blocking session call runs through offMain with
// its task's stop token; every task re-checks that its session is still
// the current one after each await.
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <stop_token>
#include <utility>

#include "platform/secure_random.hpp"
#include "stream-core/local/local_pairing_requester.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace task = platform::task;
using core::ZYLLocalDesktopEnd;

namespace {

std::string connectingTitle(const std::string& hostName) {
  return ZYLCopy::text("Connecting to", "Menghubungkan ke") + " " + hostName;
}
std::string waitingMessage() { return ZYLCopy::text("Waiting for Host approval.", "Menunggu persetujuan Host."); }
std::string cannotConnect() { return ZYLCopy::text("Cannot connect", "Tidak dapat terhubung"); }

std::string newNoticeID() {
  std::array<std::uint8_t, 16> bytes{};
  if (platform::fillRandom(bytes) != 0) throw std::runtime_error("random source failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
    text += kDigits[bytes[index] >> 4];
    text += kDigits[bytes[index] & 15];
  }
  return text;
}

// Requests stop of the blocking call a task waits for when the task leaves,
// however it leaves (a cancelled await resumes at once; the call runs on).
struct StopOnExit {
  std::shared_ptr<std::stop_source> source = std::make_shared<std::stop_source>();
  ~StopOnExit() { source->request_stop(); }
  std::stop_token token() const { return source->get_token(); }
};

}  // namespace

ZYLPixelSize ZYLMobileCoordinator::requestSize(ZYLResolution resolution) {
  return pixelSize(resolution).value_or(ZYLPixelSize{1920, 1080});
}

std::string_view ZYLMobileCoordinator::requestCodecName(ZYLVideoCodec codec) { return codecWord(codec); }

ZYLMobileCoordinator::LocalDesktopRequest ZYLMobileCoordinator::localDesktopRequest(
    const ZYLStreamingSettingsDraft& settings) {
  if (settings.hdr || settings.audioChannels.value() != ZYLAudioChannels::stereo)
    throw core::ZYLControlError::invalidRequest();
  const double whole = std::floor(settings.bitrateMbps);
  // 2^63 is exact in a double; the range is [-2^63, 2^63).
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(whole) || whole < -kLimit || whole >= kLimit) throw core::ZYLControlError::invalidRequest();
  const auto size = requestSize(settings.resolution);
  LocalDesktopRequest made;
  made.width = size.width;
  made.height = size.height;
  made.fps = settings.framesPerSecond;
  if (!settings.automaticBitrate) made.bitrate = static_cast<std::int64_t>(whole);
  made.codec = std::string(requestCodecName(settings.codec));
  made.automaticResolution = settings.resolution == ZYLResolution::automatic;
  return made;
}

// ---- Preparation ----

void ZYLMobileCoordinator::prepareLocalDesktop(core::ZYLDiscoveredHost host) {
  std::string noticeID;
  try {
    noticeID = newNoticeID();
  } catch (...) {
    showFailure(cannotConnect(), controlMessage(std::current_exception()));
    return;
  }
  if (launchTask_) launchTask_->cancel();
  setDeviceState(host.id, ZYLDeviceState::connecting);
  setPresentation(&ZYLDashboardPresentation::connectionNotice,
                  ZYLConnectionNotice(noticeID, ZYLConnectionNoticeKind::connecting, connectingTitle(host.name),
                                      waitingMessage()));
  launchTask_ = prepareDesktopTask(weak_from_this(), identityResult(), std::move(host), std::move(noticeID));
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::prepareDesktopTask(Weak weak, Task<Identity> identityTask,
                                                                      core::ZYLDiscoveredHost host,
                                                                      std::string noticeID) {
  std::string localID;
  std::string localName;
  std::shared_ptr<core::ZYLTrustStore> store;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    localID = self->localDeviceID_;
    localName = self->current()->deviceName;
    store = self->trustStore_;
  }
  const StopOnExit stopping;
  std::optional<core::ZYLLocalFirstStream> consent;
  std::exception_ptr failure;
  try {
    const Identity identity = co_await identityTask;
    // Pairs or asks for a first stream, waiting for the host's user.
    auto prepare = [host, localID, localName, identity, store, token = stopping.token()] {
      return core::ZYLLocalPairing::prepareFirstStream(host, localID, localName, *identity, store, token).consent;
    };
    consent = co_await task::offMain(prepare);
  } catch (...) {
    failure = std::current_exception();
  }
  const bool cancelled = co_await task::stopRequested();
  const auto self = weak.lock();
  if (!self || cancelled) co_return;
  if (const auto now = self->current(); !now->connectionNotice || now->connectionNotice->id() != noticeID) co_return;
  if (failure) {
    self->setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
    self->setDeviceState(host.id, ZYLDeviceState::online);
    self->showFailure(cannotConnect(), controlMessage(failure));
    co_return;
  }
  if (self->localDesktopAttempt_) co_return;
  self->launchTask_.reset();
  self->refreshTrustedDevices();
  self->startLocalDesktop(std::move(host), std::move(consent), std::nullopt, std::nullopt, std::nullopt);
}

// ---- Start ----

void ZYLMobileCoordinator::startLocalDesktop(core::ZYLDiscoveredHost host,
                                             std::optional<core::ZYLLocalFirstStream> firstStream,
                                             std::optional<LocalDesktopSessionPort::UnlockedSession> resume,
                                             std::optional<core::ZYLLocalTrustRecord> expectedPeer,
                                             std::optional<ZYLStreamingSettingsDraft> previousSettings) {
  if (!receiverService_) return;
  auto settings = previousSettings.value_or(current()->streamingSettings);
  try {
    (void)localDesktopRequest(settings);
  } catch (...) {
    showFailure(cannotConnect(), controlMessage(std::current_exception()));
    return;
  }
  if (launchTask_) launchTask_->cancel();
  launchTask_ = startDesktopTask(weak_from_this(), identityResult(), std::move(host), std::move(firstStream),
                                 std::move(resume), std::move(expectedPeer), std::move(settings));
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::startDesktopTask(
    Weak weak, Task<Identity> identityTask, core::ZYLDiscoveredHost host,
    std::optional<core::ZYLLocalFirstStream> firstStream,
    std::optional<LocalDesktopSessionPort::UnlockedSession> resume,
    std::optional<core::ZYLLocalTrustRecord> expectedPeer, ZYLStreamingSettingsDraft settings) {
  LocalDesktopSessionPort::Creation creation;
  LocalDesktopSessionPort::Factory factory;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    creation.host = host;
    creation.localID = self->localDeviceID_;
    creation.localName = self->current()->deviceName;
    creation.store = self->trustStore_;
    creation.firstStream = std::move(firstStream);
    factory = self->environment_.localDesktopSessions ? self->environment_.localDesktopSessions
                                                      : LocalDesktopSessionPort::product();
  }
  DesktopSession session;
  std::exception_ptr failure;
  try {
    // The stored pair, then the session made from it: both read the store.
    auto readRecord = [store = creation.store, id = host.id, expectedPeer] {
      auto record = store->localRecord(id, core::ZYLLocalRole::player);
      if (!record || (expectedPeer && !record->authorizesSamePair(*expectedPeer)))
        throw core::ZYLSecurityError::staleAuthorization();
      return *record;
    };
    creation.peer = co_await task::offMain(readRecord);
    creation.identity = co_await identityTask;
    auto create = [factory, creation] { return factory(creation); };
    session = co_await task::offMain(create);
  } catch (...) {
    failure = std::current_exception();
  }
  const bool cancelled = co_await task::stopRequested();
  const auto self = weak.lock();
  if (!self || cancelled) co_return;
  try {
    if (failure) std::rethrow_exception(failure);
    if (!self->receiverService_ || !self->receiverService_->bindDesktopSession(session->boundSession()))
      throw core::ZYLControlError::busy(host.name);
  } catch (...) {
    // A preparation left the card connecting; nothing else would end that.
    for (const auto& card : self->current()->devices)
      if (card.id() == host.id && card.state() == ZYLDeviceState::connecting)
        self->setDeviceState(host.id, ZYLDeviceState::online);
    self->showFailure(cannotConnect(), controlMessage(std::current_exception()));
    co_return;
  }
  // This task ends here; the session's own task takes its place.
  self->localDesktopAttempt_ = session;
  self->stoppingDesktop_ = false;
  self->localDesktopHostID_ = host.id;
  self->setDeviceState(host.id, ZYLDeviceState::connecting);
  self->setPresentation(&ZYLDashboardPresentation::connectionNotice,
                        ZYLConnectionNotice(session->connectionID(), ZYLConnectionNoticeKind::connecting,
                                            connectingTitle(host.name), waitingMessage()));
  self->launchTask_ = desktopSessionTask(weak, session, std::move(host), std::move(creation.peer), std::move(resume),
                                         std::move(settings));
}

// ---- The session's task ----

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::desktopSessionTask(
    Weak weak, DesktopSession session, core::ZYLDiscoveredHost host, core::ZYLLocalTrustRecord record,
    std::optional<LocalDesktopSessionPort::UnlockedSession> resume, ZYLStreamingSettingsDraft settings) {
  const StopOnExit stopping;
  core::ZYLReceiverMediaCapabilities decoder;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    decoder = self->receiverMediaCapabilities_;
  }
  std::exception_ptr failure;
  try {
    const auto wanted = localDesktopRequest(settings);
    auto start = [session, wanted, decoder, resume, token = stopping.token()] {
      return session->start(wanted.width, wanted.height, wanted.fps, wanted.bitrate, wanted.codec,
                            wanted.automaticResolution, decoder, resume, token);
    };
    const core::ZYLLocalDesktopMedia media = co_await task::offMain(start);
    Task<core::ZYLIncomingStreamDecision> accepting;
    {
      const auto self = weak.lock();
      if (!self || !self->desktopCurrent(session) || co_await task::stopRequested()) co_return;
      accepting = self->acceptIncomingStream(media.request, media, session->generation());
    }
    const auto decision = co_await accepting;
    {
      const auto self = weak.lock();
      if (!self || !self->desktopCurrent(session) || co_await task::stopRequested()) co_return;
    }
    switch (decision.kind()) {
      case core::ZYLIncomingStreamDecision::Case::accepted: break;
      case core::ZYLIncomingStreamDecision::Case::busy: throw core::ZYLControlError::invalidResponse();
      case core::ZYLIncomingStreamDecision::Case::rejected: throw core::ZYLControlError::rejected(0, decision.reason());
    }
    auto ready = [session, token = stopping.token()] { session->markMediaReady(token); };
    co_await task::offMain(ready);
    if (media.keyboardOnly) {
      const auto self = weak.lock();
      if (!self || !self->desktopCurrent(session) || co_await task::stopRequested()) co_return;
      self->setPresentation(&ZYLDashboardPresentation::windowsSignInSession, session->generation());
    }
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    Task<> finishing;
    {
      const auto self = weak.lock();
      if (!self || self->localDesktopAttempt_ != session || self->stoppingDesktop_) co_return;
      self->fenceLocalDesktop(session);
    }
    auto stop = [session] { return session->stop(); };
    ZYLLocalDesktopEnd end = ZYLLocalDesktopEnd::unknown;
    try {
      end = co_await task::offMain(stop);
    } catch (...) {
      co_return;  // cancelled: the stop runs on, nothing waits for it
    }
    {
      const auto self = weak.lock();
      if (!self) co_return;
      finishing = self->finishLocalDesktop(session, end, controlMessage(failure));
    }
    try {
      co_await finishing;
    } catch (...) {
    }
    co_return;
  }

  // Returns promptly once this task is cancelled, through the token.
  auto observe = [session, token = stopping.token()] { return session->observe(token); };
  ZYLLocalDesktopEnd end = ZYLLocalDesktopEnd::unknown;
  try {
    end = co_await task::offMain(observe);
  } catch (...) {
    co_return;
  }
  std::optional<LocalDesktopSessionPort::UnlockedSession> unlocked;
  Task<> finishing;
  {
    const auto self = weak.lock();
    if (!self || !self->desktopCurrent(session) || co_await task::stopRequested()) co_return;
    unlocked = session->unlockedSession();
    finishing = self->finishLocalDesktop(session, end, std::nullopt);
  }
  try {
    co_await finishing;
  } catch (...) {
  }
  if (!unlocked) co_return;
  const bool cancelled = co_await task::stopRequested();
  const auto self = weak.lock();
  if (!self || cancelled || self->localDesktopAttempt_) co_return;
  self->startLocalDesktop(std::move(host), std::nullopt, std::move(unlocked), std::move(record), std::move(settings));
}

// ---- Fence, finish and stop ----

void ZYLMobileCoordinator::fenceLocalDesktop(const DesktopSession& session) {
  stoppingDesktop_ = true;
  session->fence();
  const core::UUID generation = session->generation();
  if (streamReceiver_) streamReceiver_->stop(std::nullopt, generation);
  videoDisplay_->close(std::nullopt, generation);
  endControllerSession();
  setPresentation(&ZYLDashboardPresentation::streaming, false);
  if (current()->windowsSignInSession == generation)
    setPresentation(&ZYLDashboardPresentation::windowsSignInSession, std::nullopt);
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::finishLocalDesktop(DesktopSession session,
                                                                      ZYLLocalDesktopEnd outcome,
                                                                      std::optional<std::string> error) {
  return finishDesktopTask(weak_from_this(), std::move(session), outcome, std::move(error));
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::finishDesktopTask(Weak weak, DesktopSession session,
                                                                     ZYLLocalDesktopEnd outcome,
                                                                     std::optional<std::string> error) {
  Task<bool> stopping;
  {
    const auto self = weak.lock();
    if (!self || self->localDesktopAttempt_ != session) co_return;
    self->fenceLocalDesktop(session);
    if (self->receiverService_) self->receiverService_->unbindDesktopSession(session->boundSession());
    stopping = self->stopIncomingStream(std::nullopt, session->generation(), outcome == ZYLLocalDesktopEnd::stopped);
  }
  bool stopped = false;
  try {
    stopped = co_await stopping;
  } catch (...) {
  }
  const auto self = weak.lock();
  // Nothing newer may be installed meanwhile; should one be, it is left alone.
  if (!self || self->localDesktopAttempt_ != session) co_return;
  if (!stopped) {
    self->setPresentation(&ZYLDashboardPresentation::receiverState, ZYLReceiverState::ready);
    if (const auto selected = self->current()->selectedDeviceID) self->setDeviceState(*selected, ZYLDeviceState::online);
    // A session that failed before its stream was taken left its host's card connecting.
    self->setDeviceState(self->localDesktopHostID_, ZYLDeviceState::online);
  }
  self->localDesktopAttempt_.reset();
  self->stoppingDesktop_ = false;
  self->launchTask_.reset();
  if (const auto now = self->current(); now->connectionNotice && now->connectionNotice->id() == session->connectionID())
    self->setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
  if (outcome == ZYLLocalDesktopEnd::unknown) {
    self->showFailure(ZYLCopy::text("Session status unknown", "Status sesi belum diketahui"),
                      ZYLCopy::text("The Host did not confirm the session ended.",
                                    "Host belum mengonfirmasi sesi berakhir."));
  } else if (error) {
    self->showFailure(cannotConnect(), std::move(*error));
  }
}

void ZYLMobileCoordinator::stopLocalDesktop() {
  if (!localDesktopAttempt_ || stoppingDesktop_) return;
  const auto session = localDesktopAttempt_;
  fenceLocalDesktop(session);
  if (launchTask_) launchTask_->cancel();
  launchTask_ = stopDesktopTask(weak_from_this(), session);
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::stopDesktopTask(Weak weak, DesktopSession session) {
  // Asks the host to cancel or stop and waits for its answer, bounded by the session.
  auto stop = [session] { return session->stop(); };
  ZYLLocalDesktopEnd end = ZYLLocalDesktopEnd::unknown;
  try {
    end = co_await task::offMain(stop);
  } catch (...) {
    co_return;
  }
  Task<> finishing;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    finishing = self->finishLocalDesktop(session, end, std::nullopt);
  }
  try {
    co_await finishing;
  } catch (...) {
  }
}

// ---- The sign-in keyboard ----

ZYLMobileCoordinator::Task<bool> ZYLMobileCoordinator::windowsKeyboard(core::UUID session, std::string operation,
                                                                       std::optional<std::int64_t> scan,
                                                                       bool shifted) {
  return keyboardTask(weak_from_this(), session, std::move(operation), scan, shifted);
}

ZYLMobileCoordinator::Task<bool> ZYLMobileCoordinator::keyboardTask(Weak weak, core::UUID generation,
                                                                    std::string operation,
                                                                    std::optional<std::int64_t> scan, bool shifted) {
  DesktopSession session;
  {
    const auto self = weak.lock();
    if (!self || self->stoppingDesktop_ || self->current()->windowsSignInSession != generation) co_return false;
    if (!self->localDesktopAttempt_ || self->localDesktopAttempt_->generation() != generation) co_return false;
    session = self->localDesktopAttempt_;
  }
  const StopOnExit stopping;
  auto keys = [session, operation, scan, shifted, token = stopping.token()] {
    return session->windowsKeyboard(operation, scan, shifted, token);
  };
  co_return co_await task::offMain(keys);
}

}  // namespace zyl::ui
