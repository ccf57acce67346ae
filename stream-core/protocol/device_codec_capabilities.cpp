/*
 * Connects the probe plan to the device codec inventory through one process-wide state under one
 * mutex. prepareStartup hands the inventory a job that runs the plan and returns the report text;
 * snapshot reads that text back into rows, and results filters them for one profile. The text from
 * context() is the key of every start, wait and lookup, so a change to any of its parts leads to
 * another key. Probes must be installed before prepareStartup, which otherwise returns without
 * starting anything. A published snapshot takes the place of the stored report for readers.
 */
#include "stream-core/protocol/device_codec_capabilities.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "codec-preparation/device_codec_inventory.hpp"
#include "codec-preparation/hardware_video_decoder.hpp"
#include "platform/json.hpp"
#include "stream-core/protocol/device_codec_probe_plan.hpp"

namespace zyl::core {
namespace {

constexpr const char* kContextKind = "apple-mobile-tv";
constexpr const char* kRecipe = "apple-probe-recipe-v7-native-profile";
constexpr double kWaitSeconds = 90;
constexpr std::size_t kMachineBytes = 256;

// The mutex guards every other field. Functions copy what they need under it and do the slow work
// after releasing it.
struct Shared {
  std::mutex mutex;
  std::shared_ptr<codec::ZYLDeviceCodecInventory> inventory;
  std::optional<std::filesystem::path> boundFile;
  std::optional<ZYLDeviceCodecCapabilities::Probes> probes;
  std::optional<ZYLDeviceCodecCapabilities::Snapshot> published;
  std::optional<std::string> operatingSystem;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
Shared& shared() {
  static Shared instance;
  return instance;
}

// Creates the inventory on first use, from the bound file if there is one. The returned shared_ptr
// keeps the object alive for the caller even if bind swaps it out meanwhile.
std::shared_ptr<codec::ZYLDeviceCodecInventory> inventory() {
  auto& state = shared();
  std::lock_guard guard(state.mutex);
  if (!state.inventory) {
    state.inventory = std::make_shared<codec::ZYLDeviceCodecInventory>(
        state.boundFile.value_or(codec::ZYLDeviceCodecInventory::sharedFile()));
  }
  return state.inventory;
}

// The machine field of uname: this build's hardware model identifier.
std::string machine() {
  utsname name{};
  if (uname(&name) != 0) return "";
  // The bounded length keeps the read inside the array even when no terminating zero is found.
  const std::size_t length = strnlen(name.machine, std::min(sizeof name.machine, kMachineBytes));
  // Invalid UTF-8 becomes U+FFFD, as the JSON writer repairs it.
  const std::string quoted =
      platform::Json(std::string(name.machine, length)).dump(-1, ' ', false, platform::Json::error_handler_t::replace);
  return platform::Json::parse(quoted).get<std::string>();
}

// The codec library is this build's hardware: an update probes again.
std::string device() {
  // This is the packed version of the library actually loaded, not of the headers: 4002660 unpacks
  // to 61.19.100.
  const unsigned version = avcodec_version();
  return machine() + " libavcodec " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
         std::to_string(AV_VERSION_MINOR(version)) + "." + std::to_string(AV_VERSION_MICRO(version));
}

std::optional<ZYLDeviceCodecCapabilities::Probes> installedProbes() {
  auto& state = shared();
  std::lock_guard guard(state.mutex);
  return state.probes;
}

std::optional<ZYLDeviceCodecCapabilities::Snapshot> publishedSnapshot() {
  auto& state = shared();
  std::lock_guard guard(state.mutex);
  return state.published;
}

}  // namespace

std::string ZYLDeviceCodecCapabilities::context() {
  // Either recipe text alone changes the key, so a changed decoder recipe counts as much as a
  // changed probe recipe.
  const std::string version = std::string(kRecipe) + "|" + std::string(codec::ZYLHardwareVideoDecoder::recipeRevision);
  std::optional<std::string> operatingSystem;
  {
    auto& state = shared();
    std::lock_guard guard(state.mutex);
    operatingSystem = state.operatingSystem;
  }
  if (operatingSystem) {
    return "inventory-v1|" + std::string(kContextKind) + "|" + *operatingSystem + "|" + version + "|" + device();
  }
  return codec::ZYLDeviceCodecInventory::context(kContextKind, device(), version);
}

void ZYLDeviceCodecCapabilities::installProbes(Probes probes) {
  auto& state = shared();
  std::lock_guard guard(state.mutex);
  state.probes = std::move(probes);
}

void ZYLDeviceCodecCapabilities::prepareStartup(bool force, const std::optional<ZYLDeviceCodecProfile>& selected) {
  auto probes = installedProbes();
  if (!probes) return;
  // The job owns copies of the probes and the profile, because it can run after this call has
  // returned and after the probes were uninstalled.
  inventory()->start(context(), force, [probes = std::move(*probes), selected] {
    return storedDeviceCodecData(runDeviceCodecPlan(probes, selected));
  });
}

void ZYLDeviceCodecCapabilities::recheck(const ZYLDeviceCodecProfile& profile) { prepareStartup(true, profile); }

std::vector<ZYLDeviceCodecResult> ZYLDeviceCodecCapabilities::wait(const ZYLDeviceCodecProfile& profile) {
  // A published snapshot needs no run, so there is nothing to wait for. After a timeout the rows
  // are simply those that snapshot() finds at that moment.
  if (!publishedSnapshot()) inventory()->wait(context(), kWaitSeconds);
  return results(profile);
}

std::optional<ZYLDeviceCodecCapabilities::Snapshot> ZYLDeviceCodecCapabilities::snapshot() {
  if (auto published = publishedSnapshot()) return published;
  const std::string key = context();
  const auto publication = inventory()->publication(key);
  // With key "k" and generation 3 the text is "k|3", so a reader can notice a new generation by
  // comparing strings.
  Snapshot snapshot{key + "|" + std::to_string(publication.generation), {}};
  if (publication.report) {
    try {
      snapshot.rows = storedDeviceCodecResults(*publication.report);
    } catch (const std::exception&) {
      snapshot.rows.clear();  // a report this build did not write gives no rows at all
    }
  }
  return snapshot;
}

void ZYLDeviceCodecCapabilities::publish(std::optional<Snapshot> snapshot) {
  auto& state = shared();
  std::lock_guard guard(state.mutex);
  state.published = std::move(snapshot);
}

std::vector<ZYLDeviceCodecResult> ZYLDeviceCodecCapabilities::results(const ZYLDeviceCodecProfile& profile) {
  std::vector<ZYLDeviceCodecResult> rows;
  const auto stored = snapshot();
  const auto decodeForm = profile.decoderProfile();
  for (const auto& row : stored->rows) {
    // Tests whether the mark is present, not its value.
    if (row.rtpH264High) continue;
    // The operation must read exactly "Decode"; the report stores it in lower case and the reader
    // restores the capital.
    if (row.profile == (row.operation == "Decode" ? decodeForm : profile)) rows.push_back(row);
  }
  return rows;
}

bool ZYLDeviceCodecCapabilities::inspectionChecking() { return inventory()->isChecking(context()); }

std::optional<std::string> ZYLDeviceCodecCapabilities::inspectionFailure() {
  if (!installedProbes()) return "Device codec probes are not installed";
  return inventory()->failure(context());
}

void ZYLDeviceCodecCapabilitiesTestAccess::bind(const std::filesystem::path& file) {
  std::shared_ptr<codec::ZYLDeviceCodecInventory> previous;
  auto& state = shared();
  {
    std::lock_guard guard(state.mutex);
    previous = std::move(state.inventory);
    state.boundFile = file;
  }
  // Under the lock, this wait would block every other user of the shared state.
  previous.reset();  // waits for its run outside the lock
}

void ZYLDeviceCodecCapabilitiesTestAccess::setOperatingSystem(std::optional<std::string> text) {
  auto& state = shared();
  std::lock_guard guard(state.mutex);
  state.operatingSystem = std::move(text);
}

void ZYLDeviceCodecCapabilitiesTestAccess::uninstallProbes() {
  auto& state = shared();
  std::lock_guard guard(state.mutex);
  state.probes.reset();
}

}  // namespace zyl::core
