/*
 * Builds the categories page and its actions from the current inputs, and carries out apply, reset
 * and discard on the draft behind the binding. The reset and discard buttons raise a flag, alert()
 * turns the flag into a confirmation, and the destructive button there writes the draft through
 * setDraft. Apply needs no confirmation: it passes the draft on and then takes it as the applied
 * copy. These steps end in setFlags, which tells the view to draw again.
 */
#include "stream-ui/settings/rules/streaming_settings_home.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

using namespace settings;

ZYLStreamingSettingsHome::ZYLStreamingSettingsHome(ZYLStreamingSettingsHomeInputs inputs,
                                                   ZYLStreamingSettingsDraft applied,
                                                   ZYLStreamingDestinations destinations)
    : inputs_(std::move(inputs)), applied_(std::move(applied)), destinations_(std::move(destinations)) {}

void ZYLStreamingSettingsHome::apply(ZYLStreamingSettingsHomeInputs inputs) { inputs_ = std::move(inputs); }

bool ZYLStreamingSettingsHome::hasChanges() const { return inputs_.draft.get() != applied_; }

bool ZYLStreamingSettingsHome::canApply() const {
  // Read once, so that both tests judge the same value. The applied settings also go into the
  // support check, which may weigh a change against them.
  const auto draft = inputs_.draft.get();
  return draft != applied_ && draft.isSupported(inputs_.capabilities, applied_);
}

ZYLSettingsPageModel ZYLStreamingSettingsHome::page() {
  // The makers run here, while the page is built, and see the inputs of this moment; a new page is
  // needed after the inputs change. A category without a maker gets an empty factory.
  const auto destination = [this](const auto& make) { return make ? make(inputs_) : ZYLViewFactory{}; };
  Section rows{"categories", std::nullopt, {}};
  const std::vector<NavigationRow> categories{
      {"video", "Video",
       ZYLCopy::text("Resolution, frame rate, bitrate, HDR, codec", "Resolusi, frame rate, bitrate, HDR, codec"),
       "display", destination(destinations_.video)},
      {"audio", "Audio", ZYLCopy::text("Channels, equalizer, computer audio", "Channel, equalizer, audio komputer"),
       "speaker.wave.2", destination(destinations_.audio)},
      {"input", ZYLCopy::text("Input & Controllers", "Input & Controller"),
       ZYLCopy::text("Game controllers, pointer, touch", "Game controller, pointer, sentuh"), "gamecontroller",
       destination(destinations_.input)},
      {"display", ZYLCopy::text("Display", "Tampilan"),
       ZYLCopy::text("Picture in Picture, range, overlays", "Picture in Picture, rentang, overlay"),
       "rectangle.inset.filled", destination(destinations_.display)},
      {"camera", ZYLCopy::text("Camera", "Kamera"),
       ZYLCopy::text("Camera sharing and trusted computers", "Berbagi kamera dan komputer tepercaya"), "camera",
       destination(destinations_.camera)},
  };
  for (const auto& row : categories) {
    // A divider goes above each row but the first and is named after the row below it: five rows
    // make nine items, the second being "divider/audio".
    if (!rows.items.empty()) rows.items.push_back(Divider{"divider/" + row.id});
    rows.items.push_back(row);
  }

  // Empty when no shared_ptr owns the home, and then the page's buttons do nothing.
  const std::weak_ptr<ZYLStreamingSettingsHome> weak = weak_from_this();
  // Turns a method into a button action. The lock keeps the home alive until the method returns,
  // even if the action makes its holder let go.
  const auto on = [weak](void (ZYLStreamingSettingsHome::*act)()) {
    return [weak, act] {
      if (auto home = weak.lock()) ((*home).*act)();
    };
  };
  ButtonStack actions{"actions",
                      {"apply", ZYLCopy::text("Apply changes", "Terapkan perubahan"), "checkmark", canApply(),
                       on(&ZYLStreamingSettingsHome::applyChanges)},
                      {{"reset", ZYLCopy::text("Reset to defaults", "Reset ke default"), TextTone::gold,
                        on(&ZYLStreamingSettingsHome::askReset)}}};
  // Asks about changes alone, not support: a changed draft the device cannot run has Apply
  // disabled but can still be discarded.
  if (hasChanges()) {
    actions.buttons.push_back({"discard", ZYLCopy::text("Discard changes", "Buang perubahan"), TextTone::mist,
                               on(&ZYLStreamingSettingsHome::askDiscard)});
  }
  return {ZYLCopy::text("Streaming settings", "Pengaturan streaming"), {std::move(rows), std::move(actions)}};
}

void ZYLStreamingSettingsHome::applyChanges() {
  // Only what the button would offer: a press on a stale page does nothing.
  if (!canApply()) return;
  const auto draft = inputs_.draft.get();
  if (inputs_.apply) inputs_.apply(draft);
  // Set after the callback, from the same copy that was handed over, so later edits to the draft
  // count as new changes.
  applied_ = draft;
  // The flags keep their values; the call is made for its redraw, as the Apply and Discard buttons
  // have to change.
  setFlags(showReset_, showDiscard_);
}

std::optional<Alert> ZYLStreamingSettingsHome::alert() {
  const std::weak_ptr<ZYLStreamingSettingsHome> weak = weak_from_this();
  const std::string cancel = ZYLCopy::text("Cancel", "Batal");
  const auto close = [weak] {
    if (auto home = weak.lock()) home->setFlags(false, false);
  };
  // At most one flag is up, since askReset and askDiscard each lower the other.
  if (showReset_) {
    return Alert{ZYLCopy::text("Reset streaming settings?", "Reset pengaturan streaming?"),
                 ZYLCopy::text("All streaming options will return to their defaults. Apply to save them.",
                               "Semua opsi streaming akan kembali ke default. Terapkan untuk menyimpannya."),
                 {{cancel, AlertRole::cancel, close},
                  {"Reset", AlertRole::destructive, [weak] {
                     // Replaces the draft only. The applied copy stays, so defaults that differ
                     // from it show up as changes still to be applied.
                     if (auto home = weak.lock()) home->setDraft(ZYLStreamingSettingsDraft());
                   }}}};
  }
  if (showDiscard_) {
    return Alert{ZYLCopy::text("Discard unsaved changes?", "Buang perubahan yang belum disimpan?"),
                 ZYLCopy::text("Settings will return to the last applied values.",
                               "Pengaturan akan kembali ke nilai yang terakhir diterapkan."),
                 {{cancel, AlertRole::cancel, close},
                  {ZYLCopy::text("Discard", "Buang"), AlertRole::destructive, [weak] {
                     // The applied copy is passed by value and stays as it is; afterwards the
                     // draft equals it and the Discard button goes.
                     if (auto home = weak.lock()) home->setDraft(home->applied_);
                   }}}};
  }
  return std::nullopt;
}

void ZYLStreamingSettingsHome::setDraft(ZYLStreamingSettingsDraft draft) {
  // Lowered before the draft is written, so code run by the binding's setter already finds the
  // alert closed. The redraw comes after the write, so the page shows the new draft.
  showReset_ = false;
  showDiscard_ = false;
  inputs_.draft.set(std::move(draft));
  setFlags(false, false);
}

void ZYLStreamingSettingsHome::setFlags(bool reset, bool discard) {
  showReset_ = reset;
  // Both flags are stored before the hook is called, because the redraw reads them through
  // alert().
  showDiscard_ = discard;
  if (changed) {
    // A copy: the view may replace the hook while drawing.
    const auto redraw = changed;
    redraw();
  }
}

}  // namespace zyl::ui
