/*
 * Loads the host's settings from the user defaults into one record, saves them back, and handles
 * the access code, which is kept in the keychain. read() brings stored numbers into range or
 * replaces missing ones, so a damaged entry does not reach the controls as an impossible index.
 * The access code takes its own path: readAccessCode() fetches it, restoredAccessCode() splits it
 * into a code to show or one to hold back, accessCodeToSave() picks between the typed and the held
 * code, and saveAccessCode() stores the result.
 */
#include "stream-host/window/rules/host_settings_record.hpp"

#include <algorithm>
#include <limits>

#include "platform/text.hpp"
#include "stream-host/window/rules/access_code_entry.hpp"

namespace zyl::host {

const std::string_view kDefaultReceiverAddress = ZYL_DEFAULT_RECEIVER_ADDRESS;

namespace {

using platform::UserDefaults;

// An absent key counts as 0 before clamping. The clamp works on 64 bits and narrows afterwards, so
// 4294967296 gives the upper bound instead of wrapping to 0.
int clamped(const UserDefaults& defaults, std::string_view key, int low, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(defaults.integer(key).value_or(0), low, high));
}
// Two-way choices: 7 reads as 1, while 0, -3 and an absent key read as 0.
int aboveZeroIsOne(const UserDefaults& defaults, std::string_view key) {
  return defaults.integer(key).value_or(0) > 0 ? 1 : 0;
}
// 0 when absent; nothing when the number names no 32-bit identifier, so
// that it cannot land on another one.
std::optional<std::uint32_t> identifier(const UserDefaults& defaults, std::string_view key) {
  const auto stored = defaults.integer(key).value_or(0);
  // Without this check 4294967297 would be cut to 1 and name a different display or window.
  if (stored < 0 || stored > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(stored);
}

}  // namespace

HostSettingsRecord HostSettingsRecord::read(const UserDefaults& defaults, bool hdrAvailable) {
  HostSettingsRecord record;
  record.engine = selectedStreamEngine(defaults);
  // Only the exact text "encrypted" turns this on; an absent key or other text reads as off.
  // writeEngine() writes the matching words.
  record.mediaEncrypted = defaults.string("localMediaEncryption") == "encrypted";
  record.tvAddress = defaults.string("tvAddress").value_or(std::string(kDefaultReceiverAddress));
  record.destinationDeviceID = defaults.string("destinationDeviceID").value_or("");
  record.adbEmulatorMode = defaults.boolean("adbEmulatorMode").value_or(false);
  record.physicalTVAddress = defaults.string("physicalTVAddress").value_or(std::string(kDefaultReceiverAddress));
  record.sourceMode = clamped(defaults, "sourceMode", 0, 5);
  record.displayID = identifier(defaults, "displayID");
  record.windowID = identifier(defaults, "windowID");
  record.applicationBundleID = defaults.string("applicationBundleID");
  record.regionX = std::max<std::int64_t>(defaults.integer("regionX").value_or(0), 0);
  record.regionY = std::max<std::int64_t>(defaults.integer("regionY").value_or(0), 0);
  // The default for an absent key differs per side, but the floor is shared: stored values below
  // 3, negatives included, become 2, and 3 stays 3.
  const auto size = [&](std::string_view key, std::int64_t absent) {
    const auto stored = defaults.integer(key).value_or(absent);
    return stored < 3 ? std::int64_t{2} : stored;
  };
  record.regionWidth = size("regionWidth", 1280);
  record.regionHeight = size("regionHeight", 720);
  record.videoCodec = clamped(defaults, "videoCodec", 0, 2);
  record.encoderMode = clamped(defaults, "encoderMode", 0, 2);
  record.displayConfiguration = aboveZeroIsOne(defaults, "displayConfiguration");
  record.displayRefreshPolicy = aboveZeroIsOne(defaults, "displayRefreshPolicy");
  record.restoreDisplayAfterStreaming = defaults.boolean("restoreDisplayAfterStreaming").value_or(true);
  record.encoderTuning = clamped(defaults, "encoderTuning", 0, 3);
  record.scalingMode = clamped(defaults, "scalingMode", 0, 3);
  record.scalingProcessor = aboveZeroIsOne(defaults, "scalingProcessor");
  record.chromaSampling = aboveZeroIsOne(defaults, "chromaSampling");
  record.colorRange = aboveZeroIsOne(defaults, "colorRange");
  // Absence is tested separately because clamped() would turn it into 0, which is a valid stored
  // choice. Absent gives 20, 0 stays 0 and 300 becomes 255.
  record.videoFECPercentage =
      defaults.integer("videoFECPercentage") ? clamped(defaults, "videoFECPercentage", 0, 255) : 20;
  // A stored true counts only on a machine that can capture HDR.
  record.hdr = hdrAvailable && defaults.boolean("hdr").value_or(false);
  record.showCursor = defaults.boolean("showCursor").value_or(false);
  record.remoteInput = defaults.boolean("remoteInput").value_or(true);
  const auto profile = defaults.string("gamepadProfile");
  // An absent profile and a text that names no known profile both end as automatic.
  record.gamepadProfile = (profile ? gamepadProfileSelection(*profile) : std::nullopt)
                              .value_or(MacGamepadProfileSelection::automatic);
  record.mouseMode = aboveZeroIsOne(defaults, "mouseMode");
  record.touchControlMode = clamped(defaults, "touchControlMode", 0, 4);
  record.audioMode = clamped(defaults, "audioMode", 0, 2);
  record.audioLayout = clamped(defaults, "audioLayout", 0, 3);
  record.audioOutputUID = defaults.string("audioOutputUID");
  record.muteLocalAudio = defaults.boolean("muteLocalAudio").value_or(false);
  record.microphoneID = defaults.string("microphoneID");
  record.audioVolume = std::clamp(defaults.real("audioVolume").value_or(100.0), 0.0, 100.0);
  record.audioMuted = defaults.boolean("audioMuted").value_or(false);
  record.applicationSelectedProfile = clamped(defaults, "applicationSelectedProfile", 0, 2);
  return record;
}

void HostSettingsRecord::writeEngine(UserDefaults& defaults) const {
  saveStreamEngine(engine, defaults);
  defaults.set("localMediaEncryption", std::string(mediaEncrypted ? "encrypted" : "unencrypted"));
}

// Saves the settings but not everything read() loads: engine and media encryption go through
// writeEngine(), and physicalTVAddress, audioVolume, audioMuted and applicationSelectedProfile are
// not written here. Changing those in the record alone does not store them. An absent
// gamepadProfile, audioOutputUID or microphoneID leaves the stored value as it was rather than
// erasing it.
void HostSettingsRecord::write(UserDefaults& defaults) const {
  defaults.set("tvAddress", platform::trimWhitespace(tvAddress));
  defaults.set("destinationDeviceID", destinationDeviceID);
  defaults.set("adbEmulatorMode", adbEmulatorMode);
  defaults.set("sourceMode", sourceMode);
  defaults.set("videoCodec", videoCodec);
  defaults.set("encoderMode", encoderMode);
  defaults.set("displayConfiguration", displayConfiguration);
  defaults.set("displayRefreshPolicy", displayRefreshPolicy);
  defaults.set("restoreDisplayAfterStreaming", restoreDisplayAfterStreaming);
  defaults.set("encoderTuning", encoderTuning);
  defaults.set("scalingMode", scalingMode);
  defaults.set("scalingProcessor", scalingProcessor);
  defaults.set("chromaSampling", chromaSampling);
  defaults.set("colorRange", colorRange);
  // Clamped again on the way out, since the record's field may have been changed after read().
  defaults.set("videoFECPercentage", std::clamp(videoFECPercentage, 0, 255));
  defaults.set("hdr", hdr);
  defaults.set("regionX", regionX);
  defaults.set("regionY", regionY);
  defaults.set("regionWidth", regionWidth);
  defaults.set("regionHeight", regionHeight);
  defaults.set("showCursor", showCursor);
  defaults.set("remoteInput", remoteInput);
  if (gamepadProfile) defaults.set("gamepadProfile", std::string(rawValue(*gamepadProfile)));
  defaults.set("mouseMode", mouseMode);
  defaults.set("touchControlMode", touchControlMode);
  defaults.set("audioMode", audioMode);
  defaults.set("audioLayout", audioLayout);
  if (audioOutputUID) defaults.set("audioOutputUID", *audioOutputUID);
  defaults.set("muteLocalAudio", muteLocalAudio);
  if (microphoneID) defaults.set("microphoneID", *microphoneID);
  // The identifiers come from source, not from the displayID and windowID that read() filled in.
  // Without a source the previously stored selection stays whole.
  if (source) {
    defaults.set("displayID", source->displayID);
    defaults.set("windowID", source->windowID);
    if (source->applicationBundleID) {
      defaults.set("applicationBundleID", *source->applicationBundleID);
    } else {
      // Removed so that the application of an earlier selection does not remain beside the new
      // display and window identifiers.
      defaults.remove("applicationBundleID");
    }
  }
}

namespace {

// Length is counted in graphemes, not bytes, so an accented letter counts once. A text of another
// length gives an empty string; it is not cut or padded.
std::string fourCharacters(std::string text) {
  return platform::graphemeCount(text) == 4 ? std::move(text) : std::string();
}

}  // namespace

// The defaults are consulted only when the keychain reports that no item exists. Another keychain
// error gives an empty result instead of a possibly outdated code from the defaults, and so does a
// keychain item that is not four characters long.
std::string readAccessCode(const platform::Keychain& keychain, const UserDefaults& defaults) {
  platform::Bytes stored;
  const auto status = keychain.copyPassword(kAccessCodeService, kAccessCodeKey, stored);
  if (status == platform::kKeychainSuccess) return fourCharacters(std::string(stored.begin(), stored.end()));
  if (status != platform::kKeychainItemNotFound) return {};
  return fourCharacters(defaults.string(kAccessCodeKey).value_or(""));
}

// The code is shown only if normalizing its upper-case form changes nothing. Otherwise the field
// starts empty and the code is returned as the held one, so that it is not silently altered.
RestoredAccessCode restoredAccessCode(std::string_view stored) {
  std::string code = platform::toUpper(stored);
  if (normalizedAccessCode(code) == code) return {std::move(code), std::nullopt};
  return {"", std::move(code)};
}

std::string heldAccessCodeNote(std::string_view held) {
  return "The stored code \u201c" + std::string(held) +
         "\u201d cannot be shown here; it stays stored until a new code is typed.";
}

std::string accessCodeToSave(std::string_view field, const std::optional<std::string>& held) {
  // An empty field beside a held code means nothing was typed, so the held code is saved again and
  // not lost. Typed text replaces it, and an empty field with no held code yields an empty string.
  if (field.empty() && held) return *held;
  return std::string(field);
}

platform::KeychainStatus saveAccessCode(std::string_view code, const platform::Keychain& keychain,
                                        UserDefaults& defaults) {
  // Surrounding whitespace goes and letters are raised before storing, so " ab12 " is kept as
  // "AB12".
  const auto stored = platform::toUpper(platform::trimWhitespace(code));
  const auto status = keychain.setPassword(kAccessCodeService, kAccessCodeKey, platform::asBytes(stored));
  // The copy in the defaults is dropped only after the keychain has accepted the code. Removing it
  // earlier could lose the only stored code if the keychain write failed.
  if (status == platform::kKeychainSuccess) defaults.remove(kAccessCodeKey);
  return status;
}

}  // namespace zyl::host
