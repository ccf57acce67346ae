#pragma once
// The host's streaming settings as the user defaults keep them: one typed
// field per key, read with the table's clamps and written back by a
// persist. Menus are stored as the menu's index, which is the position of
// the value in its enumeration. Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keychain.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/desktop-broker/stream_engine.hpp"
#include "stream-host/desktop/gamepad_profile.hpp"

namespace zyl::host {

// The receiver address used while none is stored, fixed by the build.
extern const std::string_view kDefaultReceiverAddress;

struct HostSettingsRecord {
  // The source chosen in the source list, as a persist writes it.
  struct Source {
    std::uint32_t displayID = 0;
    std::uint32_t windowID = 0;  // 0: the entry has no window
    std::optional<std::string> applicationBundleID;
    friend bool operator==(const Source&, const Source&) = default;
  };

  ZYLStreamEngine engine = ZYLStreamEngine::native;
  bool mediaEncrypted = false;
  std::string tvAddress{kDefaultReceiverAddress};
  std::string destinationDeviceID;
  bool adbEmulatorMode = false;
  std::string physicalTVAddress{kDefaultReceiverAddress};
  int sourceMode = 0;
  // The stored choice as the source list reads it: 0 when absent, nothing
  // when the stored number is no 32-bit identifier (it then matches no entry).
  std::optional<std::uint32_t> displayID = 0, windowID = 0;
  std::optional<std::string> applicationBundleID;
  std::int64_t regionX = 0, regionY = 0, regionWidth = 1280, regionHeight = 720;
  int videoCodec = 0, encoderMode = 0, encoderTuning = 0, scalingMode = 0, scalingProcessor = 0, chromaSampling = 0,
      colorRange = 0;
  bool hdr = false;
  int displayConfiguration = 0, displayRefreshPolicy = 0;
  bool restoreDisplayAfterStreaming = true;
  int videoFECPercentage = 20;
  bool showCursor = false, remoteInput = true;
  // Nothing: a persist leaves the stored profile alone.
  std::optional<MacGamepadProfileSelection> gamepadProfile = MacGamepadProfileSelection::automatic;
  int mouseMode = 0, touchControlMode = 0, audioMode = 0, audioLayout = 0;
  // Nothing: not stored on reading, left alone by a persist.
  std::optional<std::string> audioOutputUID;
  bool muteLocalAudio = false;
  std::optional<std::string> microphoneID;
  double audioVolume = 100;
  bool audioMuted = false;
  int applicationSelectedProfile = 0;
  // Written by a persist when present; left alone when nothing is chosen.
  std::optional<Source> source;

  // Every key with its clamp; `hdrAvailable` is whether the machine can
  // capture HDR at all.
  static HostSettingsRecord read(const platform::UserDefaults& defaults, bool hdrAvailable);
  // The engine choice, written only when the user applies the draft.
  void writeEngine(platform::UserDefaults& defaults) const;
  // The keys every persist writes (the engine, the access code, the volume,
  // the mute, the physical address and the profile excepted), in the
  // persist's order; nothing is synchronised here.
  void write(platform::UserDefaults& defaults) const;

  friend bool operator==(const HostSettingsRecord&, const HostSettingsRecord&) = default;
};

// The receiver's access code, a generic password of the keychain.
inline constexpr std::string_view kAccessCodeService = "com.zyl.stream.host";
inline constexpr std::string_view kAccessCodeKey = "accessCode";

// The stored code: the keychain's, else the one an older version left in
// the defaults; empty unless exactly four characters, and empty when the
// keychain cannot be read.
std::string readAccessCode(const platform::Keychain& keychain, const platform::UserDefaults& defaults);
// How a stored code reaches the field, upper-cased. A code the field
// cannot show (a character outside its alphabet, as in "A-12") is held as
// it is, the field left empty, so that saving the settings keeps it
// instead of storing a shortened one.
struct RestoredAccessCode {
  std::string field;
  std::optional<std::string> held;
  friend bool operator==(const RestoredAccessCode&, const RestoredAccessCode&) = default;
};
RestoredAccessCode restoredAccessCode(std::string_view stored);
// The field's note on a held code, the same in both languages.
std::string heldAccessCodeNote(std::string_view held);
// What a save stores: the field's code, or the held one while the field is empty.
std::string accessCodeToSave(std::string_view field, const std::optional<std::string>& held);
// Stores the code trimmed and upper-cased and then drops the defaults'
// copy; on failure the defaults are left as they were.
platform::KeychainStatus saveAccessCode(std::string_view code, const platform::Keychain& keychain,
                                        platform::UserDefaults& defaults);

}  // namespace zyl::host
