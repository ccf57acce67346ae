/*
 * Builds the audio page from the draft and the device's capabilities. Missing capabilities change
 * the notes and what can be chosen, but building the page writes nothing to the draft. Values are
 * written later, through field bindings that change one field of the record as it is at that
 * moment.
 */
#include "stream-ui/settings/rules/audio_settings.hpp"

#include <optional>
#include <vector>

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;

ZYLSettingsPageModel ZYLAudioSettings::page() const {
  // A stored surround choice on a stereo device stays chosen until the user
  // picks Stereo; the home refuses to apply it meanwhile.
  std::vector<ZYLAudioChannels> layouts{ZYLAudioChannels::stereo};
  if (capabilities.supportsSurround) layouts = {ZYLAudioChannels::stereo, ZYLAudioChannels::surround51,
                                                ZYLAudioChannels::surround71};
  auto channels = Picker::of<ZYLAudioChannels>(
      ZYLCopy::text("Audio channels", "Channel audio"),
      capabilities.supportsSurround
          ? std::nullopt
          : std::optional(ZYLCopy::text("Surround output is unavailable", "Output surround tidak tersedia")),
      layouts, [](const ZYLAudioChannels& value) { return ZYLCopy::audioChannels(value); },
      fieldBinding(draft, &Draft::audioChannels));
  // A fixed id, the same in either language, unlike the caption.
  channels.id = "audioChannels";

  // Without the capability the toggle is disabled and its note says why; it still shows the stored
  // value, which is left as it is.
  const Toggle equalizer{
      "equalizer", "Equalizer",
      capabilities.supportsEqualizer
          ? ZYLCopy::text("System audio effects may delay audio", "Efek audio sistem dapat menunda audio")
          : ZYLCopy::text("System equalizer sessions are unavailable on Linux",
                          "Sesi equalizer sistem tidak tersedia pada Linux"),
      capabilities.supportsEqualizer, fieldBinding(draft, &Draft::equalizer)};

  // Enabled on every device, as this choice concerns the computer and not the local hardware.
  const Toggle playOnComputer{"playAudioOnComputer", ZYLCopy::text("Play audio on computer", "Putar audio di komputer"),
                              ZYLCopy::text("Keep audio enabled on the streaming computer",
                                            "Pertahankan audio aktif pada komputer streaming"),
                              true, fieldBinding(draft, &Draft::playAudioOnComputer)};

  return {"Audio", {Section{"audio", std::nullopt, {channels, Divider{}, equalizer, Divider{}, playOnComputer}}}};
}

}  // namespace zyl::ui
