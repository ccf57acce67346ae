// The coordinator's creation, start, stop, role switch, device identity,
// trusted-device list and error texts.
#include <algorithm>
#include <stdexcept>

#include "platform/log.hpp"
#include "platform/main_queue.hpp"
#include "platform/notification_center.hpp"
#include "platform/secret_wipe.hpp"
#include "platform/secure_random.hpp"
#include "platform/text.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/bundle_info.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace task = platform::task;
using platform::Json;

namespace {

constexpr std::string_view kLogCategory = "mobile";

// Case is ignored, so "Anna" and "anna" compare as equal. Both users of this order call
// stable_sort, which leaves such equal names in the order in which they were gathered.
bool byName(const ZYLTrustedDevicePresentation& a, const ZYLTrustedDevicePresentation& b) {
  return platform::compareCaseInsensitive(a.name(), b.name()) < 0;
}

// Creation steps 2 to 5: the stored settings, host configuration and camera
// recipients over the starting record, before it is first published.
ZYLDashboardPresentation initialPresentation(std::optional<ZYLDashboardPresentation> given,
                                             const platform::UserDefaults& defaults) {
  // A record handed in by the caller is taken over whole; the stored values below then replace
  // just the fields they cover. A key that is absent leaves its field as the starting record had
  // it.
  ZYLDashboardPresentation presentation =
      given ? std::move(*given) : ZYLDashboardPresentation::runtime(ZYLBundleInfo::application());
  if (const auto stored = defaults.string(ZYLMobileCoordinator::kStreamingSettingsKey)) {
    try {
      auto settings = ZYLStreamingSettingsDraft::decode(*stored);
      // Decoding without an exception isn't enough: a draft can be well formed and still hold
      // values that isValid() refuses, and then the starting settings stay.
      if (settings.isValid()) presentation.streamingSettings = std::move(settings);
    } catch (const std::exception&) {
      // A draft of an older or damaged build: the initial settings stay.
    }
  }
  if (const auto stored = defaults.string(ZYLMobileCoordinator::kHostConfigurationKey)) {
    try {
      presentation.hostConfiguration = ZYLHostConfiguration::decode(*stored);
      // The host settings are derived from the configuration just decoded, so the two fields
      // describe the same choice when they are first published.
      presentation.hostSettings = ZYLMobileCoordinator::hostSettingsOf(presentation.hostConfiguration);
    } catch (const std::exception&) {
    }
  }
  // The list is taken whole or not at all: one value that isn't a string rejects every entry,
  // which is why get<std::string>() below needs no check of its own. An empty object passes the
  // test and gives an empty list.
  if (const auto stored = defaults.object(ZYLMobileCoordinator::kCameraRecipientsKey);
      stored && stored->is_object() &&
      std::all_of(stored->begin(), stored->end(), [](const Json& value) { return value.is_string(); })) {
    // The stored object maps a fingerprint to a name and nothing else, so every restored recipient
    // gets this same fixed text as its last-seen detail.
    const std::string lastSeen = ZYLCopy::text("Previously approved", "Pernah disetujui");
    std::vector<ZYLTrustedDevicePresentation> recipients;
    for (const auto& [fingerprint, name] : stored->items()) {
      recipients.emplace_back(fingerprint, name.get<std::string>(), lastSeen);
    }
    std::stable_sort(recipients.begin(), recipients.end(), byName);
    presentation.cameraTrustedDevices = std::move(recipients);
  }
  return presentation;
}

}  // namespace

platform::SerialQueue& ZYLMobileCoordinator::defaultsQueue() {
  // One queue for the process, so writes of every coordinator keep their order
  // and none is dropped when a coordinator goes away.
  static platform::SerialQueue queue{std::string(kDefaultsQueueLabel), platform::SerialQueue::Priority::utility};
  return queue;
}

// Creation has two phases because weak_from_this() is empty while the constructor runs. The
// trusted-device read and the store observer both need it, so they start only once make_shared has
// returned.
std::shared_ptr<ZYLMobileCoordinator> ZYLMobileCoordinator::create(ZYLUIRole initialRole,
                                                                   std::optional<ZYLDashboardPresentation> presentation,
                                                                   platform::UserDefaults defaults,
                                                                   std::shared_ptr<core::ZYLTrustStore> trustStore,
                                                                   Scanner scanner, Environment environment) {
  // Checked before anything is built, because watchTrustStore() and the trusted-device read use
  // the store without a null test.
  if (!trustStore || !scanner) throw std::invalid_argument("the coordinator needs a trust store and a scanner");
  // This must come before the next statement, which moves `defaults` into the coordinator.
  auto initial = initialPresentation(std::move(presentation), defaults);
  auto made = std::make_shared<ZYLMobileCoordinator>(ConstructionKey{}, initialRole, std::move(initial),
                                                     std::move(defaults), std::move(trustStore), std::move(scanner),
                                                     std::move(environment));
  made->readStoredChoices();
  made->watchTrustStore();
  return made;
}

void ZYLMobileCoordinator::watchTrustStore() {
  // A pairing stored on a service thread (a host pairing with the receiver
  // by code) changes the list as much as one made here.
  trustObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(core::ZYLTrustStore::didChange),
      [weak = weak_from_this(), service = trustStore_->service()](const std::string&, const platform::UserInfo& info) {
        // Notifications are matched by the store's service name, so a change in a store with
        // another service, or a notification without that entry, causes no read here.
        const auto found = info.find("service");
        if (found == info.end() || found->second != service) return;
        // The notification can arrive on a service thread, while the coordinator's state belongs
        // to the main queue. The weak pointer is locked only there, so a change still queued when
        // the coordinator goes away does nothing.
        platform::MainQueue::async([weak] {
          if (const auto self = weak.lock()) self->refreshTrustedDevices();
        });
      });
}

ZYLMobileCoordinator::ZYLMobileCoordinator(ConstructionKey, ZYLUIRole initialRole,
                                           ZYLDashboardPresentation presentation, platform::UserDefaults defaults,
                                           std::shared_ptr<core::ZYLTrustStore> trustStore, Scanner scanner,
                                           Environment environment)
    : presentation_(std::make_shared<const ZYLDashboardPresentation>(std::move(presentation))),
      videoDisplay_(ZYLVideoDisplay::create()),
      scanner_(std::move(scanner)),
      defaults_(std::move(defaults)),
      trustStore_(std::move(trustStore)),
      receiverMediaCapabilities_(core::ZYLReceiverMediaCapabilities::detected(0, 0, 60, false, 2, false)),
      role_(initialRole),
      scanGeneration_(platform::uuidV4Lower()),
      decoderDiagnostic_(ZYLCopy::text("No active decoder session", "Tidak ada sesi decoder aktif")),
      environment_(std::move(environment)) {}

ZYLMobileCoordinator::~ZYLMobileCoordinator() {
  // First, so no service thread waits for this coordinator while its
  // services close below.
  serviceWaits_->close();
  // A stream's question still open gets its "no", as at a stop, so the
  // invitation waiting for it goes on instead of waiting for ever.
  resolveResolutionDecision(false);
  // Weak pointers to this object have already expired at this point, so a coroutine that resumes
  // later and locks one gets null and ends without touching the members.
  if (codecStartupTask_) codecStartupTask_->cancel();
  if (scanTask_) scanTask_->cancel();
}

// Creation steps 7 to 12.
void ZYLMobileCoordinator::readStoredChoices() {
  steamArtworkCacheLimits_ = {kArtworkCacheTotalCost, kArtworkCacheCountLimit};

  // An absent and an empty ID are treated alike: a new one is made and stored, so later runs find
  // the same ID. The member is set at once, while the write to the defaults follows on its own
  // queue.
  if (auto stored = defaults_.string(kLocalDeviceIDKey); stored && !stored->empty()) {
    localDeviceID_ = std::move(*stored);
  } else {
    localDeviceID_ = platform::uuidV4Lower();
    storeDefault(kLocalDeviceIDKey, localDeviceID_);
  }

  // The code has to be loaded before the lines below publish it to the presentation.
  loadAccessCode();
  // With no stored choice a connection code is required; it takes an explicit stored false to turn
  // that off.
  const bool requiresCode = defaults_.boolean(kRequiresCodeKey).value_or(true);
  setPresentation(&ZYLDashboardPresentation::connectionCode, receiverAccessCode_);
  setPresentation(&ZYLDashboardPresentation::requiresConnectionCode, requiresCode);

  refreshTrustedDevices();
}

// The code is a bearer secret, so it lives in the keychain; a valid code an
// older build left in the defaults is moved there and the default removed.
void ZYLMobileCoordinator::loadAccessCode() {
  const platform::Keychain& keychain = environment_.keychain;
  std::optional<std::string> kept;
  platform::Bytes stored;
  if (keychain.copyPassword(kAccessCodeService, kAccessCodeAccount, stored) == platform::kKeychainSuccess) {
    kept.emplace(stored.begin(), stored.end());
  }
  // Runs whatever the keychain answered, and after `kept` was built from these bytes; wiping
  // earlier would leave nothing to copy.
  platform::wipeSecret(stored);
  const auto legacy = defaults_.object(kLegacyAccessCodeKey);

  // Set when the chosen code is not yet in the keychain. A valid keychain code wins even if an old
  // default exists: store stays false and the default is merely removed. With no valid keychain
  // code, a valid old default is adopted, and otherwise a new code is made; both of these set
  // store to true.
  bool store = false;
  if (kept && validAccessCode(*kept)) {
    receiverAccessCode_ = *kept;
  } else if (legacy && legacy->is_string() && validAccessCode(legacy->get<std::string>())) {
    receiverAccessCode_ = legacy->get<std::string>();
    store = true;
  } else {
    receiverAccessCode_ = makeAccessCode();
    store = true;
  }
  // The code came from the keychain and there is no old default, so there is nothing to write or
  // remove.
  if (!store && !legacy) return;

  // The work captures copies and not `this`, so it completes even when the coordinator is gone by
  // the time the queue reaches it.
  defaultsQueue().async([keychain, defaults = defaults_, code = receiverAccessCode_, store,
                         dropLegacy = legacy.has_value()]() mutable {
    if (store) {
      const auto status = keychain.setPassword(kAccessCodeService, kAccessCodeAccount, platform::asBytes(code));
      if (status != platform::kKeychainSuccess) {
        // The code serves this run from memory; the old default stays until
        // the keychain takes the code.
        platform::log::error(kLogCategory, "receiver access code not stored in the keychain (status " +
                                               std::to_string(status) + ")");
        return;
      }
    }
    // Reached when the keychain holds a usable code, either from before or from the write above.
    // An old default that failed validation is removed here too, since a new code has replaced it.
    if (dropLegacy) defaults.remove(kLegacyAccessCodeKey);
  });
}

// The write is queued and the caller gets no result: a failure is logged, and the value already in
// memory stays in use for this run. The key is copied into a string because the view's characters
// may be gone when the queue runs.
void ZYLMobileCoordinator::storeDefault(std::string_view key, Json value) const {
  defaultsQueue().async([defaults = defaults_, key = std::string(key), value = std::move(value)]() mutable {
    try {
      defaults.set(key, std::move(value));
    } catch (const std::exception& error) {
      platform::log::error(kLogCategory, "default " + key + " not stored: " + error.what());
    }
  });
}

// A reader supplied by the environment replaces the system lookup completely; when it answers with
// no address, the lookup isn't tried as a fallback.
std::optional<std::string> ZYLMobileCoordinator::localAddress() const {
  return environment_.readAddress ? environment_.readAddress() : core::ZYLDiscoveryClient::localNetworkAddress();
}

void ZYLMobileCoordinator::start() {
  // A second call does nothing, so discovery, its monitor and the codec check are set up once.
  // stop() ends streams but leaves this flag set.
  if (started_) return;
  started_ = true;
  startGameControllers();

  // The coordinator owns the discovery object, which keeps the callback. A shared pointer captured
  // there would form a cycle and keep both alive.
  const Weak weak = weak_from_this();
  localDiscovery_ = core::ZYLLocalDiscoveryLifecycle::create(
      environment_.readAddress,
      [weak] {
        if (const auto self = weak.lock()) self->networkChanged();
      },
      [](std::function<void()> work) { platform::MainQueue::async(std::move(work)); }, environment_.startMonitor);
  localDiscovery_->start();

  // `now` must stay in scope while `configuration` is used, because the reference points into the
  // record it holds.
  const auto now = current();
  const ZYLHostConfiguration& configuration = now->hostConfiguration;
  codecStartupTask_ = codecStartupTask(weak, configuration.mediaProfile(configuration.resolution));
  refresh(false);
}

// The last scan's result no longer describes the network, so it is marked as absent first. A scan
// already running is not interrupted: the change is noted in a flag, and several changes during
// one scan leave that same single flag.
void ZYLMobileCoordinator::networkChanged() {
  hasDiscoverySnapshot_ = false;
  if (scanTask_) {
    networkRefreshPending_ = true;
  } else {
    refresh(false);
  }
}

void ZYLMobileCoordinator::stop() {
  // A local desktop attempt has its own way of stopping, which replaces all the steps below.
  if (localDesktopAttempt_) {
    stopLocalDesktop();
    return;
  }
  // The open question is answered before the launch is cancelled, so an invitation waiting for the
  // answer isn't left hanging.
  resolveResolutionDecision(false);
  if (launchTask_) launchTask_->cancel();
  launchTask_.reset();
  endControllerSession();
  stopTask(weak_from_this(), streamReceiver_);
}

// The receiver comes in as a shared pointer, so it outlives the wait even if the coordinator does
// not. The generation its stop returns is passed on to stopIncomingStream(); with no receiver that
// call still happens, with an empty generation.
ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::stopTask(Weak weak,
                                                            std::shared_ptr<core::ZYLStreamReceiver> receiver) {
  std::optional<core::UUID> generation;
  if (receiver) {
    // Tells the host over the network: not on the main queue.
    auto stopByUser = [receiver] { return receiver->stopByUser(); };
    try {
      generation = co_await task::offMain(stopByUser);
    } catch (const std::exception&) {
      co_return;
    }
  }
  Task<bool> stopping;
  {
    // The strong reference ends with this block, before the wait below, so a slow stop doesn't
    // keep the coordinator alive from here.
    const auto self = weak.lock();
    if (!self) co_return;
    stopping = self->stopIncomingStream(std::nullopt, generation, true);
  }
  try {
    co_await stopping;
  } catch (const std::exception&) {
  }
}

// What the old role had open is closed first: pairing, review, launch and the stream's question.
// Only then does role_ change, so the list read, apply() and refresh() at the end run with the new
// role in place. Choosing the current role again cancels nothing.
void ZYLMobileCoordinator::setRole(ZYLUIRole role) {
  if (role == role_) return;
  cancelPairing();
  if (pendingLocalReview_) {
    auto review = std::move(*pendingLocalReview_);
    pendingLocalReview_.reset();
    // The notice is cleared only if it belongs to this review; one that has since taken its place
    // stays on screen.
    if (const auto now = current(); now->connectionNotice && now->connectionNotice->id() == review.id) {
      setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
    }
    refuseReview(std::move(review));
  }
  if (localDesktopAttempt_) {
    stopLocalDesktop();
  } else if (launchTask_) {
    launchTask_->cancel();
  }
  pendingPairing_.reset();
  pendingIdentityChange_.reset();
  resolveResolutionDecision(false);
  setPresentation(&ZYLDashboardPresentation::pairingCodeDeviceID, std::nullopt);
  setPresentation(&ZYLDashboardPresentation::pairingErrorMessage, std::nullopt);
  setPresentation(&ZYLDashboardPresentation::pairingBusy, false);
  role_ = role;
  refreshTrustedDevices();
  apply(snapshot_);
  refresh(false);
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::refuseReview(core::ZYLLocalPairingReview review) {
  // The decision's future may wait on the receiver: off the main queue.
  auto refuse = [review = std::move(review)] {
    try {
      // `decide` may be empty, and calling an empty std::function would throw. get() blocks until
      // the refusal is done, and rethrows a failure into the handler below.
      if (review.decide) review.decide(false).get();
    } catch (const std::exception&) {
      // The request is gone already; nothing to refuse.
    }
  };
  co_await task::offMain(refuse);
}

// The first call creates the cell and starts the work; later calls find the cell and wait for the
// same result, so the identity isn't made twice. A failure is kept in the cell as well, so later
// callers receive the same exception without a new attempt.
ZYLMobileCoordinator::Task<ZYLMobileCoordinator::Identity> ZYLMobileCoordinator::identityResult() {
  if (!identityResult_) {
    identityResult_.emplace();
    makeIdentity(*identityResult_, environment_.keychain);
  }
  return awaitIdentity(*identityResult_);
}

// Held by nobody, so no awaiter's cancellation can end the one attempt.
ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::makeIdentity(platform::OneShot<IdentityOutcome> cell,
                                                                platform::Keychain keychain) {
  auto make = [keychain]() -> IdentityOutcome {
    try {
      // Success and failure are both returned as a value with one of the two pointers set. The
      // exception therefore doesn't end the coroutine before give(), which would leave the waiters
      // without an answer.
      return {std::make_shared<const core::ZYLDeviceIdentity>(kIdentityNamespace, keychain), nullptr};
    } catch (...) {
      return {nullptr, std::current_exception()};
    }
  };
  cell.give(co_await task::offMain(make));
}

ZYLMobileCoordinator::Task<ZYLMobileCoordinator::Identity> ZYLMobileCoordinator::awaitIdentity(
    platform::OneShot<IdentityOutcome> cell) {
  const IdentityOutcome outcome = co_await cell;
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return outcome.identity;
}

// The number is raised before the read starts, so the latest request is the one that may publish.
// If reads 4 and 5 are running and 4 finishes last, it finds the counter at 5 and is dropped.
// showTrustedDevices() raises the counter too, so a list shown after a revocation also outdates
// reads begun before it.
void ZYLMobileCoordinator::refreshTrustedDevices() { refreshTrustedDevicesTask(weak_from_this(), ++trustedDevicesRequest_); }

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::refreshTrustedDevicesTask(Weak weak, std::uint64_t request) {
  std::shared_ptr<core::ZYLTrustStore> store;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    // Just the store is kept for the read; the coordinator may go away meanwhile, and the second
    // lock below notices that.
    store = self->trustStore_;
  }
  auto read = [store] { return store->trustedDevicesAndLocalHosts(); };
  core::ZYLTrustStore::DevicesAndLocalHosts answer;
  try {
    answer = co_await task::offMain(read);
  } catch (const std::exception&) {
    co_return;  // the list stays as it was
  }
  const auto self = weak.lock();
  // An older read landing after a newer one must not bring back what changed.
  if (!self || self->trustedDevicesRequest_ != request) co_return;

  self->setPresentation(&ZYLDashboardPresentation::trustedDevices, trustedDeviceRows(std::move(answer)));
}

std::vector<ZYLTrustedDevicePresentation> ZYLMobileCoordinator::trustedDeviceRows(
    core::ZYLTrustStore::DevicesAndLocalHosts answer) {
  const std::string trusted = ZYLCopy::text("trusted", "tepercaya");
  const std::string paired = ZYLCopy::text("Paired on this network", "Dipasangkan di jaringan ini");
  std::vector<ZYLTrustedDevicePresentation> rows;
  // Local pairs get rows of their own, so they can be revoked and Android
  // hosts set to auto-join; the key such a pair trusts is not listed twice.
  for (const auto& [id, name] : answer.devices) {
    // This bool hides the outer string `paired` inside this loop only; the loop below uses the
    // string. For devices K1 and K2 and a local record whose key is K2, K1 gets a "trusted" row
    // and K2 appears once, under the record's own ID.
    const bool paired = std::any_of(answer.localHosts.begin(), answer.localHosts.end(),
                                    [&](const core::ZYLLocalTrustRecord& record) { return record.key == id; });
    if (!paired) rows.emplace_back(id, name, trusted);
  }
  for (auto& record : answer.localHosts) {
    // ID and name are copied out first because the record itself is moved into the row in the same
    // call, where the order in which arguments are consumed is not fixed.
    std::string id = record.id, name = record.name;
    rows.emplace_back(std::move(id), std::move(name), paired, std::move(record));
  }
  std::stable_sort(rows.begin(), rows.end(), byName);
  return rows;
}

// The stored exception is rethrown so that the catch clauses can sort it by type. A null pointer,
// an unlisted kind and an unknown type all end in the generic text.
std::string ZYLMobileCoordinator::controlMessage(const std::exception_ptr& error) {
  const auto generic = [] {
    return ZYLCopy::text("The secure streaming request could not be completed.",
                         "Permintaan streaming aman tidak dapat diselesaikan.");
  };
  if (!error) return generic();
  try {
    std::rethrow_exception(error);
  } catch (const core::ZYLControlError& failure) {
    using Case = core::ZYLControlError::Case;
    switch (failure.kind()) {
      case Case::rejected:
        // The text carried by the rejection is shown as it is, without translation.
        return failure.text();
      case Case::busy:
        // The name is optional: with "Studio" the result is "The Host is streaming to Studio.",
        // and with an empty text the sentence without a name is used.
        if (!failure.text().empty()) {
          return ZYLCopy::text("The Host is streaming to", "Host sedang streaming ke") + " " + failure.text() + ".";
        }
        return ZYLCopy::text("The Host is already streaming.", "Host sedang melakukan streaming.");
      case Case::unauthorized:
        return ZYLCopy::text("The device no longer authorizes this device. Pair it again.",
                             "Perangkat tidak lagi mengizinkan perangkat ini. Lakukan pairing kembali.");
      case Case::pairingRequired:
        return ZYLCopy::text("Pair with this device again before starting a stream.",
                             "Pasangkan kembali perangkat ini sebelum memulai stream.");
      default:
        return generic();
    }
  } catch (const core::ZYLLocalDesktopMediaError& failure) {
    using Case = core::ZYLLocalDesktopMediaError::Case;
    switch (failure.kind()) {
      case Case::bitrateLimit:
        return ZYLCopy::bitrateLimit(failure.megabits());
      case Case::minimumBitrate:
        return ZYLCopy::text("Select at least 3 Mbps or turn on Automatic bitrate.",
                             "Pilih minimal 3 Mbps atau aktifkan Bitrate otomatis.");
      case Case::sourceResolutionUnavailable:
        return ZYLCopy::text("The Host does not support the selected resolution for this session.",
                             "Host tidak mendukung resolusi yang dipilih untuk sesi ini.");
    }
    // The switch above has no default, so a kind without a case of its own falls through to here.
    return generic();
  } catch (const core::ZYLSecureTransportError& failure) {
    // Only a timeout has a text of its own; other transport failures get the generic one, so their
    // details don't reach the user.
    if (failure.kind() == core::ZYLSecureTransportError::Case::timeout) {
      return ZYLCopy::text("The Host accepted the request, but no stream reached this device within 20 seconds.",
                           "Host menerima permintaan, tetapi stream tidak mencapai perangkat ini dalam 20 detik.");
    }
    return generic();
  } catch (...) {
    return generic();
  }
}

}  // namespace zyl::ui
