#include "stream-host/desktop/virtual_gamepad_manager.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/clock.hpp"

namespace zyl::host {
namespace {

using platform::HidGetReportResult;
using platform::HidGetReportStatus;
using platform::HidReportType;
using Profile = MacVirtualGamepadProfile;

constexpr auto kTestStep = std::chrono::milliseconds(150);

std::string number(std::size_t value) { return std::to_string(value); }

// Sony output reports can arrive without their id; the lengths that need
// it put back are those of reports sent without one.
bool needsReportID(Profile profile, std::size_t length) {
  if (profile == Profile::dualShock4) return length == 31;
  if (profile == Profile::dualSense) return length == 47 || length == 62;
  return false;
}

std::vector<MacGamepadOutput> decodeOutput(Profile profile, std::span<const std::uint8_t> report, std::uint8_t playerID) {
  switch (profile) {
    case Profile::xboxSeries: return decodeXboxOutput(report, playerID);
    case Profile::dualShock4: return decodeSonyOutput(report, playerID, true);
    case Profile::dualSense: return decodeSonyOutput(report, playerID, false);
    case Profile::generic: return {};
  }
  return {};
}

platform::VirtualHidHandlers handlers(Profile profile, std::uint8_t playerID,
                                      std::shared_ptr<MacGamepadOutputQueue> outputs) {
  platform::VirtualHidHandlers result;
  result.setReport = [profile, playerID, outputs](HidReportType type, std::uint8_t reportID,
                                                  std::span<const std::uint8_t> bytes) {
    if (type != HidReportType::output || bytes.empty()) return;
    std::vector<std::uint8_t> report;
    report.reserve(bytes.size() + 1);
    if (reportID != 0 && needsReportID(profile, bytes.size())) report.push_back(reportID);
    report.insert(report.end(), bytes.begin(), bytes.end());
    outputs->enqueue(decodeOutput(profile, report, playerID));
  };
  result.getReport = [profile, playerID](HidReportType type, std::uint8_t reportID,
                                         std::span<std::uint8_t> buffer) -> HidGetReportResult {
    if (type != HidReportType::feature) return {HidGetReportStatus::unsupported, 0};
    const auto report = featureReport(profile, reportID, playerID);
    if (!report) return {HidGetReportStatus::unsupported, 0};
    if (buffer.size() < report->size()) return {HidGetReportStatus::noSpace, 0};
    std::copy(report->begin(), report->end(), buffer.begin());
    return {HidGetReportStatus::success, report->size()};
  };
  return result;
}

MacVirtualGamepadState testPattern(const MacVirtualGamepadState& state) {
  auto pattern = state.neutral();
  pattern.buttons = 1;
  return pattern;
}

}  // namespace

struct MacVirtualGamepadManager::Device {
  Profile profile;
  std::unique_ptr<platform::VirtualHidDevice> hid;
};

MacVirtualGamepadManager::MacVirtualGamepadManager(MacGamepadProfileSelection selection,
                                                   std::shared_ptr<platform::VirtualHidBackend> backend)
    : backend_(std::move(backend)),
      outputs_(std::make_shared<MacGamepadOutputQueue>()),
      selection_(selection),
      backendStatus_(MacGamepadBackendStatus::ready()) {
  std::lock_guard guard(lock_);
  if (!backend_ || !backend_->available()) {
    backendStatus_ = MacGamepadBackendStatus::unavailable(std::string(kGamepadEntitlementMissing));
    return;
  }
  devices_.resize(playerIDs.size());
  for (const auto player : playerIDs) {
    auto device = makeDevice(player, resolved(selection_, 0));
    if (!device) {
      devices_.clear();
      backendStatus_ = MacGamepadBackendStatus::error("virtual controller Player " + number(player) + " gagal dibuat");
      return;
    }
    devices_[player - 1u] = std::move(device);
  }
  for (std::size_t index = 0; index < playerIDs.size(); ++index) {
    if (sendState(index)) continue;
    devices_.clear();
    if (backendStatus_.isReady()) {
      backendStatus_ = MacGamepadBackendStatus::error("Virtual controller gagal melewati self-test awal");
    }
    return;
  }
}

MacVirtualGamepadManager::~MacVirtualGamepadManager() {
  // A step that is waiting for the lock finds its test over and schedules
  // nothing more; the queue then goes before the devices do.
  {
    std::lock_guard guard(lock_);
    ++testGeneration_;
  }
  testSteps_.reset();
}

std::unique_ptr<MacVirtualGamepadManager::Device> MacVirtualGamepadManager::makeDevice(std::uint8_t playerID,
                                                                                        Profile profile) {
  const auto identity = deviceIdentity(profile);
  const auto descriptor = reportDescriptor(profile);
  platform::VirtualHidProperties properties;
  properties.reportDescriptor.assign(descriptor.begin(), descriptor.end());
  properties.product = std::string(identity.product) + " Player " + number(playerID);
  properties.manufacturer = identity.manufacturer;
  properties.serialNumber = "ZYL-MAC-P" + number(playerID) + "-" + number(static_cast<std::size_t>(profile));
  properties.transport = "Virtual";
  properties.vendorID = identity.vendorID;
  properties.productID = identity.productID;
  properties.versionNumber = identity.versionNumber;
  properties.primaryUsagePage = 1;  // generic desktop
  properties.primaryUsage = 5;      // game pad
  properties.callbackLabel = "gamepad.p" + number(playerID);
  auto hid = backend_->create(properties, handlers(profile, playerID, outputs_));
  if (!hid) return nullptr;
  return std::make_unique<Device>(Device{profile, std::move(hid)});
}

bool MacVirtualGamepadManager::sendState(std::size_t index) {
  if (index >= devices_.size() || !devices_[index]) return false;
  const Device& device = *devices_[index];
  auto& buffer = reportBuffers_[index];
  const std::size_t length = inputReportLength(device.profile);
  if (buffer.size() == length) {
    std::fill(buffer.begin(), buffer.end(), 0);
  } else {
    buffer.assign(length, 0);
  }
  const auto& state = states_[index];
  switch (device.profile) {
    case Profile::generic: state.encodeGeneric(buffer); break;
    case Profile::xboxSeries: state.encodeXboxSeries(buffer); break;
    case Profile::dualShock4:
    case Profile::dualSense: {
      const auto micros = static_cast<std::uint64_t>(platform::monotonicNow().count()) / 1000;
      state.encodeSony(buffer, device.profile == Profile::dualShock4, sequences_[index], micros);
      break;
    }
  }
  ++sequences_[index];
  const int result = device.hid->sendInputReport(buffer);
  if (result == 0) return true;
  backendStatus_ = MacGamepadBackendStatus::error("Virtual controller gagal mengirim report (" + std::to_string(result) + ")");
  return false;
}

bool MacVirtualGamepadManager::ensureDevice(std::size_t index, Profile profile) {
  if (index >= devices_.size()) return false;
  if (devices_[index] && devices_[index]->profile == profile) return true;
  auto device = makeDevice(static_cast<std::uint8_t>(index + 1), profile);
  if (!device) {
    backendStatus_ = MacGamepadBackendStatus::error("profil controller Player " + number(index + 1) + " gagal dibuat");
    return false;
  }
  devices_[index] = std::move(device);  // the old device goes away here
  sequences_[index] = 0;
  return true;
}

bool MacVirtualGamepadManager::inject(const RemoteInputEvent& event) {
  std::lock_guard guard(lock_);
  if (!backendStatus_.isReady() || event.playerID < 1 || event.playerID > 4) return false;
  const std::size_t index = event.playerID - 1u;
  if (!states_[index].apply(event)) return false;
  if (!ensureDevice(index, resolved(selection_, states_[index].controllerType))) return false;
  return sendState(index);
}

bool MacVirtualGamepadManager::setProfileSelection(MacGamepadProfileSelection selection) {
  std::lock_guard guard(lock_);
  selection_ = selection;
  if (!backendStatus_.isReady()) return backendStatus_.kind == MacGamepadBackendStatus::Kind::unavailable;
  for (std::size_t index = 0; index < playerIDs.size(); ++index) {
    if (!ensureDevice(index, resolved(selection_, states_[index].controllerType)) || !sendState(index)) return false;
  }
  return true;
}

bool MacVirtualGamepadManager::test() {
  std::lock_guard guard(lock_);
  if (!backendStatus_.isReady()) return false;
  const std::uint64_t generation = ++testGeneration_;
  resetAllLocked();
  states_[0] = testPattern(states_[0]);
  if (!sendState(0)) return false;
  scheduleTestStep(1, generation);
  return true;
}

void MacVirtualGamepadManager::scheduleTestStep(std::size_t player, std::uint64_t generation) {
  if (!testSteps_) {
    testSteps_ = std::make_unique<platform::SerialQueue>("gamepad.test", platform::SerialQueue::Priority::userInitiated);
  }
  testSteps_->after(kTestStep, [this, player, generation] { advanceTest(player, generation); });
}

void MacVirtualGamepadManager::advanceTest(std::size_t player, std::uint64_t generation) {
  std::lock_guard guard(lock_);
  if (testGeneration_ != generation || !backendStatus_.isReady()) return;
  states_[player - 1] = states_[player - 1].neutral();
  if (!sendState(player - 1)) return;
  if (player >= playerIDs.size()) return;
  states_[player] = testPattern(states_[player]);
  if (!sendState(player)) return;
  scheduleTestStep(player + 1, generation);
}

void MacVirtualGamepadManager::resetAllLocked() {
  for (auto& state : states_) state = state.neutral();
  for (std::size_t index = 0; index < devices_.size(); ++index) sendState(index);
  outputs_->clear();
}

void MacVirtualGamepadManager::resetAll() {
  std::lock_guard guard(lock_);
  ++testGeneration_;
  resetAllLocked();
}

MacGamepadBackendStatus MacVirtualGamepadManager::backendStatus() const {
  std::lock_guard guard(lock_);
  return backendStatus_;
}

std::uint64_t MacVirtualGamepadManager::testGeneration() const {
  std::lock_guard guard(lock_);
  return testGeneration_;
}

}  // namespace zyl::host
