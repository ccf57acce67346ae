// The player's preferences: what is wrong with the draft's streaming part,
// saving the draft, the appearance it previews, and the question before
// the settings window closes over unsaved changes.
#include <algorithm>
#include <exception>

#include "platform/log.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

namespace {

constexpr std::string_view kLogCategory = "player";
constexpr std::string_view kSettingsKey = "settings";

// Catalog keys of the issue texts; the unverified note has one text in
// both languages.
constexpr std::string_view kPolicyText = "mac_player_streaming_product_limit";
constexpr std::string_view kNoDecoderText = "pc_media_no_decoder";
constexpr std::string_view kInspectionText = "mac_copy_codec_inspection_is_in_progress";
constexpr std::string_view kBitrateText = "video_bitrate_below_standard";
constexpr std::string_view kUnverifiedText = "Profil decoder belum terverifikasi. Jalankan Recheck codecs di Diagnostics.";

std::string copy(std::string_view keyOrText) { return host::ZYLHostRoleText::localizedCopy(keyOrText); }

// The decode rows the profile's codec keeps ("auto": all of them).
std::vector<host::RuntimeCodecCapability> keptDecoders(const host::RuntimeCodecMatrix& matrix,
                                                       const std::string& codec) {
  std::vector<host::RuntimeCodecCapability> kept;
  for (const auto& cell : matrix.entries) {
    if (cell.operation != host::RuntimeCodecOperation::decode) continue;
    // A codec other than "auto" keeps just the rows whose name matches it exactly, so a codec
    // without a decode row gives an empty list.
    if (codec != "auto" && host::name(cell.codec) != codec) continue;
    kept.push_back(cell);
  }
  // Empty means nothing is known about the codec, which streamingPreferenceIssue treats
  // differently from rows that all say unsupported.
  return kept;
}

}  // namespace

// Works from the draft, not the saved preferences, so a choice shows before it is saved. When
// appearanceChanged is set it takes over completely and the windows are not touched here.
void PlayerWorkspace::applyAppearance() {
  if (appearanceChanged) {
    appearanceChanged();
    return;
  }
  const std::string& choice = draft_.current()->appearance;
  // Any value other than "dark" or "light" falls back to the system appearance.
  windows->setAppearance(choice == "dark"    ? AppearanceChoice::dark
                         : choice == "light" ? AppearanceChoice::light
                                             : AppearanceChoice::system);
}

void PlayerWorkspace::setDraft(PlayerPreferences value) { set(draft_, std::move(value)); }

// Judges the draft. A blocking issue is returned at once and makes savePreferences refuse; the
// milder note and warning are collected and joined at the end. No value means there is nothing to
// report.
std::optional<PlayerWorkspace::StreamingIssue> PlayerWorkspace::streamingPreferenceIssue() const {
  const PlayerStreamingPreferences streaming = draft_.current()->streaming;
  PlayerStreamingPreferences::Checked checked;
  try {
    // checked() can refuse by throwing as well as through `allowed`; both end as the same blocking
    // policy text.
    checked = streaming.checked();
  } catch (const std::exception&) {
    return StreamingIssue{true, copy(kPolicyText)};
  }
  if (!checked.allowed) return StreamingIssue{true, copy(kPolicyText)};
  std::optional<std::string> warning;
  if (checked.bitrateWarning) warning = copy(kBitrateText);

  std::optional<std::string> note;
  if (isReview) {
    // Review mode has no codec knowledge to speak of.
  } else if (inspectionChecking && inspectionChecking()) {
    // While the inspection runs the decoder matrix is not asked, so an unfinished inspection
    // cannot block a save.
    note = copy(kInspectionText);
  } else {
    host::RuntimeCodecProfile profile;
    profile.width = checked.profile.width;
    profile.height = checked.profile.height;
    profile.fps = checked.profile.fps;
    profile.bitDepth = 8;
    profile.bitrate = 0;
    profile.lowLatency = true;
    const host::RuntimeCodecMatrix matrix = detectDecoders ? detectDecoders(profile) : host::RuntimeCodecMatrix{};
    const auto kept = keptDecoders(matrix, checked.profile.codec);
    const bool usable = std::any_of(kept.begin(), kept.end(), [&](const auto& cell) { return cell.usable(profile); });
    if (!usable) {
      // all_of is true for an empty range, so without the empty check a codec with no rows would
      // count as unsupported.
      const bool allUnsupported =
          !kept.empty() && std::all_of(kept.begin(), kept.end(), [](const auto& cell) {
            return cell.support() == host::RuntimeCodecSupport::unsupported;
          });
      // Blocks only for a fixed resolution whose kept rows all say unsupported. If one of two rows
      // says anything else, or the resolution is "auto", the result is the unverified note and
      // saving stays possible.
      if (streaming.resolution != "auto" && allUnsupported) return StreamingIssue{true, copy(kNoDecoderText)};
      note = copy(kUnverifiedText);
    }
  }

  if (!note && !warning) return std::nullopt;
  if (note && warning) return StreamingIssue{false, *note + "\n" + *warning};
  return StreamingIssue{false, note ? *note : *warning};
}

// Checks, encodes, stores and only then publishes, so a false return leaves preferences_ as it
// was. Review mode skips the store but still publishes.
bool PlayerWorkspace::savePreferences() {
  if (const auto issue = streamingPreferenceIssue(); issue && issue->blocking) return false;
  // One copy is both encoded and published, so the stored and the current preferences come from
  // the same value.
  const PlayerPreferences next = *draft_.current();
  std::string data;
  try {
    data = platform::Json(next).dump();
  } catch (const std::exception& error) {
    platform::log::error(kLogCategory, std::string("preferences do not encode: ") + error.what());
    return false;
  }
  if (!isReview) {
    // The old value is read before the write because the rollback needs it; if it cannot be read,
    // the save stops before overwriting anything.
    std::optional<platform::Json> kept;
    try {
      kept = defaults.object(kPreferencesKey);
    } catch (const std::exception& error) {
      platform::log::error(kLogCategory, std::string("stored preferences unreadable: ") + error.what());
      return false;
    }
    // Stays false when set or synchronize throws and when synchronize returns false, so one
    // rollback below serves all three cases.
    bool saved = false;
    try {
      defaults.set(kPreferencesKey, data);
      saved = defaults.synchronize();
    } catch (const std::exception& error) {
      platform::log::error(kLogCategory, std::string("preferences not written: ") + error.what());
    }
    if (!saved) {
      try {
        defaults.restore(kPreferencesKey, kept);
      } catch (const std::exception& error) {
        platform::log::error(kLogCategory, std::string("stored preferences not put back: ") + error.what());
      }
      return false;
    }
  }
  set(preferences_, next);
  applyAppearance();
  return true;
}

// Needs a workspace already owned by a shared_ptr: in the constructor weak_from_this would be
// empty and the guard would allow every close. The weak pointer keeps the stored closure from
// holding its own workspace alive.
void PlayerWorkspace::installSettingsGuard() {
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  settingsMayClose = [weak] {
    const auto self = weak.lock();
    return !self || self->settingsCloseAllowed();
  };
}

// False means "not now": the close happens later, from the button chosen in the sheet. With draft
// and saved preferences equal there is no question.
bool PlayerWorkspace::settingsCloseAllowed() {
  if (*draft_.current() == *preferences_.current()) return true;
  const std::string key(kSettingsKey);
  // A second attempt to close while a sheet is up is refused without asking again.
  if (windows->hasSheet(key)) return false;
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  // settingsCloseChosen goes by position: 0 returns, 1 applies, 2 discards. Reordering the buttons
  // changes what they do.
  windows->sheetAlert(key, "Simpan perubahan Player Settings?",
                      "Draft tetap tersimpan saat berpindah jendela. Pilih tindakan sebelum menutup.",
                      {"Kembali", "Terapkan", "Buang perubahan"}, [weak](std::size_t button) {
                        if (const auto self = weak.lock()) self->settingsCloseChosen(button);
                      });
  return false;
}

void PlayerWorkspace::settingsCloseChosen(std::size_t button) {
  if (button == 1) {
    // A refused save still closes; the draft stays in memory.
    savePreferences();
  } else if (button == 2) {
    set(draft_, *preferences_.current());
    // The draft's appearance was already previewed on the windows, so discarding it must apply the
    // saved one again.
    applyAppearance();
  } else {
    return;
  }
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  // The close is queued on the main queue instead of being made inside the alert's callback, so
  // the workspace and the window are both looked up again.
  platform::MainQueue::async([weak] {
    const auto self = weak.lock();
    const std::string key(kSettingsKey);
    if (!self || !self->windows->isOpen(key)) return;
    // Marked before performClose, because after a refused save the draft still differs from the
    // saved preferences.
    self->mayClose.insert(key);
    self->windows->performClose(key);
  });
}

}  // namespace zyl::player
