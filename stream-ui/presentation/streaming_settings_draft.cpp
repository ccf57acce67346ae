/*
 * Stores the streaming settings as JSON, reads them back, and judges whether a draft may be
 * applied. encoded() and decode() both index keys(), so the position of a name ties the two
 * together. decode() checks types only; isValid() then checks ranges, and isSupported() builds on
 * it with the device's capabilities and the media policy. bitrateFeedback() stands apart and only
 * explains a low manual cap, so its 3 Mbps limit has to agree with the one in isSupported().
 */
#include "stream-ui/presentation/streaming_settings_draft.hpp"

#include <algorithm>
#include <cmath>

#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/stored_object.hpp"
#include "stream-ui/presentation/video_choice_words.hpp"

namespace zyl::ui {
namespace {

using platform::Json;

// The length is deduced, so the same search serves the rate lists of 2, 6 and 9 entries.
template <std::size_t size>
bool listed(const std::array<std::int64_t, size>& list, std::int64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Written so that NaN fails.
bool within(double value, double lowest, double highest) { return value >= lowest && value <= highest; }

}  // namespace

// The names are part of the stored format: after a rename, decode() throws keyNotFound on a record
// saved under the old name. Inserting a name shifts every later index, so encoded() and decode()
// must change with it.
const std::array<std::string_view, 34>& ZYLStreamingSettingsDraft::keys() {
  // Too many names for the stated size fail to compile, but too few would compile and leave empty
  // keys at the end. Change the size here, the return type and the declaration together.
  static constexpr std::array<std::string_view, 34> names{
      "resolution",          "framesPerSecond",   "automaticBitrate",      "bitrateMbps",
      "hdr",                 "codec",             "unlockFrameRate",       "framePacing",
      "audioChannels",       "equalizer",         "playAudioOnComputer",   "automaticGamepad",
      "deadzone",            "gamepadMouse",      "scrollStick",           "swapFaceButtons",
      "gamepadTouchpad",     "touchscreenTrackpad", "mouseBackForward",    "desktopMouseMode",
      "pictureInPicture",    "reduceRefreshRate", "hideWarnings",          "showLatency",
      "fullRange",           "stretchVideo",      "performanceOverlay",    "cameraLens",
      "cameraResolution",    "cameraFramesPerSecond", "cameraRotation",    "cameraProfile",
      "automaticCameraBitrate", "cameraBitrateMbps"};
  return names;
}

std::string ZYLStreamingSettingsDraft::encoded() const {
  const auto& k = keys();
  // Each pair joins a position in keys() to a field by hand, and the compiler cannot notice two
  // swapped fields of the same type. The index used here must be the one decode() uses for that
  // field, for example 12 for deadzone.
  return encodeInOrder({
      {k[0], encodeRawValue(resolution)},
      {k[1], Json(framesPerSecond)},
      {k[2], Json(automaticBitrate)},
      {k[3], Json(bitrateMbps)},
      {k[4], Json(hdr)},
      {k[5], encodeRawValue(codec)},
      {k[6], Json(unlockFrameRate)},
      {k[7], encodeRawValue(framePacing)},
      {k[8], encodeRawValue(audioChannels)},
      {k[9], Json(equalizer)},
      {k[10], Json(playAudioOnComputer)},
      {k[11], Json(automaticGamepad)},
      {k[12], Json(deadzone)},
      {k[13], Json(gamepadMouse)},
      {k[14], encodeRawValue(scrollStick)},
      {k[15], Json(swapFaceButtons)},
      {k[16], Json(gamepadTouchpad)},
      {k[17], Json(touchscreenTrackpad)},
      {k[18], Json(mouseBackForward)},
      {k[19], Json(desktopMouseMode)},
      {k[20], Json(pictureInPicture)},
      {k[21], Json(reduceRefreshRate)},
      {k[22], Json(hideWarnings)},
      {k[23], Json(showLatency)},
      {k[24], Json(fullRange)},
      {k[25], Json(stretchVideo)},
      {k[26], Json(performanceOverlay)},
      {k[27], encodeRawValue(cameraLens)},
      {k[28], encodeRawValue(cameraResolution)},
      {k[29], Json(cameraFramesPerSecond)},
      {k[30], encodeRawValue(cameraRotation)},
      {k[31], encodeRawValue(cameraProfile)},
      {k[32], Json(automaticCameraBitrate)},
      {k[33], Json(cameraBitrateMbps)},
  });
}

// Either all 34 members are read or an exception leaves and the partly filled draft is lost with
// it. A record with several bad members reports the lowest index: if hdr (4) is missing and codec
// (5) is unknown, the error names hdr.
ZYLStreamingSettingsDraft ZYLStreamingSettingsDraft::decode(std::string_view bytes) {
  const auto stored = ZYLStoredObject::parse(bytes);
  const auto& k = keys();
  // The field defaults never fill a gap, because each one is overwritten or the read throws. A
  // record saved before a key was added is therefore rejected as a whole.
  ZYLStreamingSettingsDraft draft;
  // One statement per key, so the keys are read in field order.
  draft.resolution = stored.enumeration<ZYLResolution>(k[0]);
  // Stored as 60 or 60.0 this gives 60, while 60.5 throws. A rate such as 61 is read without
  // complaint and fails only in isValid().
  draft.framesPerSecond = stored.wholeNumber(k[1]);
  draft.automaticBitrate = stored.boolean(k[2]);
  draft.bitrateMbps = stored.decimal(k[3]);
  draft.hdr = stored.boolean(k[4]);
  draft.codec = stored.enumeration<ZYLVideoCodec>(k[5]);
  draft.unlockFrameRate = stored.boolean(k[6]);
  draft.framePacing = stored.enumeration<ZYLFramePacing>(k[7]);
  draft.audioChannels = stored.enumeration<ZYLAudioChannels>(k[8]);
  draft.equalizer = stored.boolean(k[9]);
  draft.playAudioOnComputer = stored.boolean(k[10]);
  draft.automaticGamepad = stored.boolean(k[11]);
  draft.deadzone = stored.decimal(k[12]);
  draft.gamepadMouse = stored.boolean(k[13]);
  draft.scrollStick = stored.enumeration<ZYLScrollStick>(k[14]);
  draft.swapFaceButtons = stored.boolean(k[15]);
  draft.gamepadTouchpad = stored.boolean(k[16]);
  draft.touchscreenTrackpad = stored.boolean(k[17]);
  draft.mouseBackForward = stored.boolean(k[18]);
  draft.desktopMouseMode = stored.boolean(k[19]);
  draft.pictureInPicture = stored.boolean(k[20]);
  draft.reduceRefreshRate = stored.boolean(k[21]);
  draft.hideWarnings = stored.boolean(k[22]);
  draft.showLatency = stored.boolean(k[23]);
  draft.fullRange = stored.boolean(k[24]);
  draft.stretchVideo = stored.boolean(k[25]);
  draft.performanceOverlay = stored.boolean(k[26]);
  draft.cameraLens = stored.enumeration<ZYLCameraLens>(k[27]);
  draft.cameraResolution = stored.enumeration<ZYLResolution>(k[28]);
  draft.cameraFramesPerSecond = stored.wholeNumber(k[29]);
  draft.cameraRotation = stored.enumeration<ZYLCameraRotation>(k[30]);
  draft.cameraProfile = stored.enumeration<ZYLCameraProfile>(k[31]);
  draft.automaticCameraBitrate = stored.boolean(k[32]);
  draft.cameraBitrateMbps = stored.decimal(k[33]);
  return draft;
}

bool ZYLStreamingSettingsDraft::isValid() const {
  if (!listed(unlockedFrameRates, framesPerSecond)) return false;
  // The standard rates are also in the unlocked list, so this narrows the check above: 120 passes
  // only with unlockFrameRate on, while 60 passes either way.
  if (!unlockFrameRate && !listed(standardFrameRates, framesPerSecond)) return false;
  if (!within(bitrateMbps, 1, 100)) return false;
  if (!within(deadzone, 0, 0.3)) return false;
  if (!within(cameraBitrateMbps, 1, 50)) return false;
  // The camera has its own list, whatever unlockFrameRate says: 15 is allowed here but not for the
  // stream, and 50 the other way round.
  return listed(cameraFrameRates, cameraFramesPerSecond);
}

bool ZYLStreamingSettingsDraft::isSupported(const ZYLMobileCapabilities& capabilities,
                                            const std::optional<ZYLStreamingSettingsDraft>& preserving) const {
  if (!isValid()) return false;
  // The capability checks come before the comparison with the settings in force, so HDR on a
  // device without it is refused even when it is already in force.
  if (hdr && !capabilities.supportsHDR) return false;
  if (audioChannels != ZYLAudioChannels::stereo && !capabilities.supportsSurround) return false;
  if (equalizer && !capabilities.supportsEqualizer) return false;
  if (pictureInPicture && !capabilities.supportsPictureInPicture) return false;
  // All seven video fields must match; one difference sends the whole set through the checks
  // below. With a manual cap of 2 in force, a draft that changes only the dead zone is accepted,
  // although a new cap of 2 would be refused.
  if (preserving && resolution == preserving->resolution && framesPerSecond == preserving->framesPerSecond &&
      codec == preserving->codec && hdr == preserving->hdr && unlockFrameRate == preserving->unlockFrameRate &&
      automaticBitrate == preserving->automaticBitrate && bitrateMbps == preserving->bitrateMbps) {
    return true;  // video settings already in force
  }
  const ZYLPixelSize size = pixelSize(resolution).value_or(ZYLPixelSize{1920, 1080});
  // isValid() allows caps from 1, so this is what refuses 1 to just under 3. An automatic bitrate
  // skips it, whatever number bitrateMbps still holds.
  if (!automaticBitrate && bitrateMbps < 3) return false;
  return core::ZYLLocalDesktopSession::videoSettingsAllowed(size.width, size.height, framesPerSecond,
                                                            codecWord(codec), hdr);
}

std::optional<std::string> ZYLStreamingSettingsDraft::bitrateFeedback() const {
  if (automaticBitrate) return std::nullopt;
  // Rounding down keeps the limit in line with isSupported(): 2.9 becomes 2 and gets the note
  // below, 3.0 stays 3 and does not. A fraction above that is dropped before the comparison with
  // the profiles, so 7.8 is judged as 7.
  const auto whole = exactWholeNumber(std::floor(bitrateMbps));
  if (!whole) return std::nullopt;
  const std::int64_t cap = *whole;
  // Tested before the size is looked up, so the note also appears when the resolution is
  // automatic.
  if (cap <= 2) {
    return ZYLCopy::text("Select at least 3 Mbps or turn on Automatic bitrate.",
                         "Pilih minimal 3 Mbps atau aktifkan Bitrate otomatis.");
  }
  const auto size = pixelSize(resolution);
  // Unlike isSupported(), no 1920 x 1080 stands in here: without a chosen size there is no profile
  // note.
  if (!size) return std::nullopt;
  if (core::ZYLLocalDesktopSession::bitrateBelowStandard(size->width, size->height, framesPerSecond, cap,
                                                         codecWord(codec), hdr, false)) {
    return ZYLCopy::text(
        "This bitrate cap is below the standard profiles for the selected resolution and frame rate. Turn on "
        "Automatic bitrate or raise the cap.",
        "Plafon bitrate ini di bawah profil standar untuk resolusi dan FPS yang dipilih. Aktifkan Bitrate otomatis "
        "atau naikkan plafon.");
  }
  return std::nullopt;
}

}  // namespace zyl::ui
