// Pairing by code: the target chosen from the last scan, the code dialogue
// in one task, its messages and cancellation; the receiver's access code
// and whether callers must present it; the shared failure notice.
#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <stop_token>

#include "platform/secure_random.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace {

namespace task = platform::task;
using namespace std::chrono_literals;

// Pairs this device with another by code, from the chosen list entry to the stored trust, and
// manages the receiver's own access code. pairDevice turns the entry into a pending record;
// startPairing sends local targets down their own path and gives the rest to pairingRun, which
// talks to the device off the main queue and then shows the outcome. pendingPairing_ ties these
// together: a result counts only while the record still equals the one the task began with, so a
// cancel or a newer attempt silences an older task. Identity changes and code errors leave the
// record in place, because the user's answer continues from it.
constexpr auto kPairingConnectTimeout = 6s;
// The largest 16-bit port. One more would wrap to 0, so pairingTarget refuses this port before it
// adds one.
constexpr std::uint16_t kLastPort = 65535;

std::string pairingFailedTitle() { return ZYLCopy::text("Pairing failed", "Pairing gagal"); }

// A uniform index below `bound` from 64-bit secure random words: the high
// half of word × bound, redrawing words whose low half falls in the range
// that would favour small indices.
std::uint64_t uniformIndex(std::uint64_t bound) {
  // Unsigned wraparound makes 0 - bound equal to 2^64 - bound, so this is 2^64 mod bound: 6 for a
  // bound of 10, and 0 for a power of two, where no word is redrawn. The bound must not be 0,
  // which would divide by zero.
  const std::uint64_t threshold = (0 - bound) % bound;
  for (;;) {
    std::array<std::uint8_t, 8> bytes{};
    // Throws rather than go on with the zeroed bytes, which would give a predictable code.
    if (platform::fillRandom(bytes) != 0) throw std::runtime_error("secure random source failed");
    std::uint64_t word = 0;
    for (const auto byte : bytes) word = (word << 8) | byte;
    // The product needs 128 bits. With bound 10, the word 2^63 + 1 gives 5 * 2^64 + 10: the low
    // half 10 passes the threshold of 6 and the index is 5. The word 2^63 leaves a low half of 0
    // and is drawn again.
    const unsigned __int128 product = static_cast<unsigned __int128>(word) * bound;
    if (static_cast<std::uint64_t>(product) >= threshold) return static_cast<std::uint64_t>(product >> 64);
  }
}

}  // namespace

// Draws four symbols independently, so a symbol can repeat. Throws if the random source fails, and
// then no partial code gets out.
std::string ZYLMobileCoordinator::makeAccessCode() {
  std::string code;
  for (int symbol = 0; symbol < 4; ++symbol) code.push_back(kAccessCodeAlphabet[uniformIndex(kAccessCodeAlphabet.size())]);
  return code;
}

// Accepts what makeAccessCode can produce: four symbols of the same alphabet, compared exactly,
// with no trimming or change of case. If the length or the alphabet changes, both methods have to
// change together.
bool ZYLMobileCoordinator::validAccessCode(std::string_view code) {
  return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char symbol) {
           return kAccessCodeAlphabet.find(symbol) != std::string_view::npos;
         });
}

// Replaces whatever connection notice is showing, as there is one field for it. The new id keeps
// the notice apart from an earlier one with the same words and from the pending pairing's id,
// which cancelPairing looks for.
void ZYLMobileCoordinator::showFailure(std::string title, std::string message) {
  setPresentation(&ZYLDashboardPresentation::connectionNotice,
                  ZYLConnectionNotice(platform::uuidV4Lower(), ZYLConnectionNoticeKind::failed, std::move(title),
                                      std::move(message)));
}

// Looks the device up again by id, because the address and port come from the last scan. If it has
// gone, the method returns before it touches a pairing that is already pending.
void ZYLMobileCoordinator::pairDevice(const ZYLDevicePresentation& device, std::string code) {
  auto target = pairingTarget(device.id());
  if (!target) {
    showFailure(ZYLCopy::text("Pairing unavailable", "Pairing tidak tersedia"),
                ZYLCopy::text("The device is no longer available.", "Perangkat tidak lagi tersedia."));
    return;
  }
  // The new id marks this attempt off from an earlier one with the same device and the same code.
  ZYLPendingPairing pending{platform::uuidV4Lower(), std::move(*target), std::move(code)};
  setPresentation(&ZYLDashboardPresentation::pairingCodeDeviceID, std::nullopt);
  setPresentation(&ZYLDashboardPresentation::pairingErrorMessage, std::nullopt);
  setPresentation(&ZYLDashboardPresentation::pairingBusy, true);
  // Stored before startPairing, since the task will compare its own copy with this member. Hence a
  // copy here and the move two lines below.
  pendingPairing_ = pending;
  // A question about a changed identity belonged to the earlier attempt; with it gone, a trust
  // change still under way ends without effect here.
  pendingIdentityChange_.reset();
  startPairing(std::move(pending));
}

// Works with or without a running task: a pairing that waits for a code or for an identity answer
// has a record but may have no work left to cancel.
void ZYLMobileCoordinator::cancelPairing() {
  if (pairingTask_) {
    pairingTask_->cancel();
    pairingTask_.reset();
  }
  if (pendingPairing_) {
    // The notice of a local pairing waiting for approval carries the record's id.
    if (const auto now = current(); now->connectionNotice && now->connectionNotice->id() == pendingPairing_->id)
      setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
    setDeviceState(pendingPairing_->target.id, ZYLDeviceState::online);
  }
  // Reset after its ids were used above. From here on a late pairingRun finds no matching record
  // and returns without changing the display.
  pendingPairing_.reset();
  pendingIdentityChange_.reset();
  setPresentation(&ZYLDashboardPresentation::pairingCodeDeviceID, std::nullopt);
  setPresentation(&ZYLDashboardPresentation::pairingErrorMessage, std::nullopt);
  setPresentation(&ZYLDashboardPresentation::pairingBusy, false);
}

void ZYLMobileCoordinator::setRequiresConnectionCode(bool required) {
  storeDefault(kRequiresCodeKey, platform::Json(required));
  setPresentation(&ZYLDashboardPresentation::requiresConnectionCode, required);
  setPresentation(&ZYLDashboardPresentation::connectionCode, receiverAccessCode_);
  // Either service may be absent. A receiver built later reads the setting from the presentation,
  // so nothing is lost by skipping it now.
  if (receiverService_) receiverService_->updatePairing(receiverAccessCode_, required);
  if (hostInvitationService_) hostInvitationService_->updatePairing(receiverAccessCode_, required);
}

// Searches the receivers when this device is the host and the hosts otherwise. Empty means that
// the id is not in the last scan or that there is no port above its control port.
std::optional<ZYLPairingTarget> ZYLMobileCoordinator::pairingTarget(std::string_view deviceID) const {
  if (role_ == ZYLUIRole::host) {
    for (const auto& receiver : snapshot_.receivers) {
      if (receiver.id != deviceID) continue;
      // The dialogue listens one above the control port.
      if (receiver.controlPort == kLastPort) return std::nullopt;
      // The sum is an int, hence the cast; a control port of 7000 gives pairing port 7001. The
      // last field decides between the local path and pairingRun.
      return ZYLPairingTarget{receiver.id,        receiver.name, receiver.address,
                              static_cast<std::uint16_t>(receiver.controlPort + 1), "unknown", receiver.localAccess};
    }
    return std::nullopt;
  }
  for (const auto& host : snapshot_.hosts) {
    if (host.id != deviceID) continue;
    std::uint16_t port = host.controlPort;
    // A host in invite mode is reached one port above its control port, another host on the
    // control port itself: 7000 becomes 7001 or stays 7000.
    if (host.mode == "invite") {
      if (port == kLastPort) return std::nullopt;
      ++port;
    }
    // Hosts are marked as local targets without condition, so pairing with one goes through
    // startLocalPairing.
    return ZYLPairingTarget{host.id, host.name, host.address, port, host.operatingSystem, true};
  }
  return std::nullopt;
}

// Entered from pairDevice and again from trustChangeTask once a changed identity is accepted. The
// caller must have left the same record in pendingPairing_, or the result will be ignored.
void ZYLMobileCoordinator::startPairing(ZYLPendingPairing pending) {
  if (pending.target.local) {
    startLocalPairing(std::move(pending));
    return;
  }
  if (pairingTask_) pairingTask_->cancel();
  // Already set when pairDevice calls, but false on a retry after an identity change, because
  // pairingRun cleared it to ask the user.
  setPresentation(&ZYLDashboardPresentation::pairingBusy, true);
  setPresentation(&ZYLDashboardPresentation::pairingErrorMessage, std::nullopt);
  setDeviceState(pending.target.id, ZYLDeviceState::connecting);
  // What the task needs from the coordinator is read now and passed along, so the coordinator is
  // not held while the network work runs.
  pairingTask_ = pairingRun(weak_from_this(), identityResult(), std::move(pending), trustStore_, localDeviceID_,
                            current()->deviceName);
}

// Runs in three stages: wait for the identity, do the blocking dialogue off the main queue, then
// lock the coordinator and sort the outcome. Errors from the first two stages are carried in
// failure, so one staleness check covers success and failure alike.
ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::pairingRun(Weak weak, Task<Identity> identityTask,
                                                              ZYLPendingPairing pending,
                                                              std::shared_ptr<core::ZYLTrustStore> store,
                                                              std::string localDeviceID, std::string deviceName) {
  // Carries a cancel of this coroutine into the blocking call, which runs on another thread and
  // cannot await anything.
  const auto stopping = std::make_shared<std::stop_source>();
  std::exception_ptr failure;
  core::ZYLPairingResult result;
  try {
    const Identity identity = co_await identityTask;
    // The connect, the dialogue and the trust write block: off the main
    // queue, in one call. A stop closes the connection, which ends the
    // dialogue; the connection is closed on every path.
    auto pair = [identity, store, pending, localDeviceID, deviceName, token = stopping->get_token()] {
      // The stop may arrive while the call is still queued; then no connection is opened.
      if (token.stop_requested()) throw platform::CancellationError();
      const auto connection =
          core::ZYLSecureConnection::connect(pending.target.address, pending.target.pairingPort, *identity, store,
                                             core::ZYLPeerTrustPolicy::pairing(pending.target.id),
                                             kPairingConnectTimeout);
      // If the stop came during connect, the callback runs at once in this constructor, so a late
      // stop is not missed.
      const std::stop_callback closeOnStop(token, [connection] { connection->close(); });
      // Closes on return and on throw. A stop may have closed the connection already, so close can
      // run twice on it.
      struct Closing {
        std::shared_ptr<core::ZYLSecureConnection> connection;
        ~Closing() { connection->close(); }
      } closing{connection};
      const auto proven = core::ZYLDevicePairing::prove(*connection, *identity, *store, pending.target.name,
                                                        pending.target.id, localDeviceID, deviceName, pending.code);
      // Reached only if prove returned: a failed proof throws past this line and stores no trust.
      store->trust(proven.identity, pending.target.name);
      return proven.result;
    };
    try {
      result = co_await task::offMain(pair);
    } catch (...) {
      // If the await was left while the dialogue is still running, this closes its connection and
      // so lets the worker finish.
      stopping->request_stop();
      throw;
    }
    // A cancel that arrives while the dialogue is finishing still counts, and its result is not
    // shown.
    if (co_await task::stopRequested()) throw platform::CancellationError();
  } catch (...) {
    failure = std::current_exception();
  }

  const auto self = weak.lock();
  // The whole record is compared, not just its presence, so a newer attempt is not overwritten by
  // this older one.
  if (!self || self->pendingPairing_ != pending) co_return;
  const auto& target = pending.target;
  if (!failure) {
    self->pendingPairing_.reset();
    self->pendingIdentityChange_.reset();
    // An empty code leaves whatever accessCodes_ already holds for the device.
    if (!result.accessCode.empty()) self->accessCodes_[target.id] = result.accessCode;
    self->setPresentation(&ZYLDashboardPresentation::selectedDeviceID, target.id);
    self->setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
    self->setPresentation(&ZYLDashboardPresentation::pairingCodeDeviceID, std::nullopt);
    self->setPresentation(&ZYLDashboardPresentation::pairingErrorMessage, std::nullopt);
    self->setPresentation(&ZYLDashboardPresentation::pairingBusy, false);
    self->setDeviceState(target.id, ZYLDeviceState::online);
    self->refreshTrustedDevices();
    co_return;
  }
  try {
    // The failure is sorted in two passes. This one takes out the cancel and the changed identity;
    // the rest falls through to the code errors and the general notice.
    std::rethrow_exception(failure);
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (const core::ZYLIdentityChange& change) {
    // A changed key is never trusted without the user's accept.
    self->pendingIdentityChange_ = change;
    // No longer busy, yet pendingPairing_ is kept: accepting the notice resumes from it, and
    // rejecting needs its device id.
    self->setPresentation(&ZYLDashboardPresentation::pairingBusy, false);
    self->setDeviceState(target.id, ZYLDeviceState::online);
    const std::string message =
        ZYLCopy::text("The secure identity for " + target.name +
                          " no longer matches the trusted identity. Continue only if you expect this change.",
                      "Identitas aman " + target.name +
                          " tidak lagi cocok dengan identitas tepercaya. Lanjutkan hanya jika perubahan ini memang "
                          "diharapkan.") +
        "\n\nSHA-256: " + change.presented;
    self->setPresentation(&ZYLDashboardPresentation::connectionNotice,
                          ZYLConnectionNotice(platform::uuidV4Lower(), ZYLConnectionNoticeKind::identityChanged,
                                              ZYLCopy::text("Device identity changed", "Identitas perangkat berubah"),
                                              message));
    co_return;
  } catch (...) {
  }
  self->pendingIdentityChange_.reset();
  self->setDeviceState(target.id, ZYLDeviceState::online);
  self->setPresentation(&ZYLDashboardPresentation::pairingBusy, false);
  // Stays empty for errors of other types. An empty optional equals none of the cases below, so
  // those errors end in the general notice.
  std::optional<core::ZYLDevicePairingError::Case> kind;
  try {
    std::rethrow_exception(failure);
  } catch (const core::ZYLDevicePairingError& error) {
    kind = error.kind();
  } catch (...) {
  }
  using Case = core::ZYLDevicePairingError::Case;
  // These three can be put right by entering a code again, so the record is kept and the code
  // dialogue opens for this device. The first request for a code shows no error, as nothing was
  // entered wrongly.
  if (kind == Case::codeRequired || kind == Case::codeRejected || kind == Case::rateLimited) {
    self->setPresentation(&ZYLDashboardPresentation::pairingCodeDeviceID, target.id);
    self->setPresentation(&ZYLDashboardPresentation::pairingErrorMessage,
                          kind == Case::codeRequired ? std::nullopt : std::optional(pairingMessage(failure)));
    co_return;
  }
  // The attempt is over: the record goes, the dialogue closes and a notice takes its place.
  self->pendingPairing_.reset();
  self->setPresentation(&ZYLDashboardPresentation::pairingCodeDeviceID, std::nullopt);
  self->setPresentation(&ZYLDashboardPresentation::pairingErrorMessage, std::nullopt);
  self->showFailure(pairingFailedTitle(), pairingMessage(failure));
}

// Rethrows the stored exception to recover its type. Types and kinds without words of their own
// leave the try block and get the generic text at the end.
std::string ZYLMobileCoordinator::pairingMessage(const std::exception_ptr& error) {
  const auto generic = [] {
    return ZYLCopy::text("A secure connection to the device could not be completed.",
                         "Koneksi aman ke perangkat tidak dapat diselesaikan.");
  };
  // Rethrowing a null exception_ptr is undefined, so it is answered before the try.
  if (!error) return generic();
  try {
    std::rethrow_exception(error);
  } catch (const core::ZYLDevicePairingError& failure) {
    using Case = core::ZYLDevicePairingError::Case;
    switch (failure.kind()) {
      case Case::codeRequired:
        return ZYLCopy::text("Enter the four-character code shown on the other device.",
                             "Masukkan kode empat karakter yang tampil pada perangkat lain.");
      case Case::codeRejected:
        return ZYLCopy::text("The device rejected that code. Check the displayed code and try again.",
                             "Perangkat menolak kode tersebut. Periksa kode yang tampil lalu coba kembali.");
      case Case::rateLimited:
        return ZYLCopy::text("Too many pairing attempts. Wait one minute, then try again.",
                             "Terlalu banyak percobaan pairing. Tunggu satu menit lalu coba kembali.");
      case Case::targetChanged:
        return ZYLCopy::text("The responding device does not match the device you selected.",
                             "Perangkat yang merespons tidak cocok dengan perangkat yang Anda pilih.");
      case Case::invalidMessage:
        return ZYLCopy::text("The device returned an invalid pairing response.",
                             "Perangkat mengembalikan respons pairing yang tidak valid.");
      case Case::unavailable:
        return ZYLCopy::text("The device is not available for pairing.", "Perangkat tidak tersedia untuk pairing.");
    }
  } catch (const core::ZYLSecureTransportError& failure) {
    if (failure.kind() == core::ZYLSecureTransportError::Case::timeout) {
      return ZYLCopy::text("The secure connection timed out. Confirm both devices are on the same network.",
                           "Koneksi aman kehabisan waktu. Pastikan kedua perangkat berada di jaringan yang sama.");
    }
  } catch (...) {
  }
  return generic();
}

}  // namespace zyl::ui
