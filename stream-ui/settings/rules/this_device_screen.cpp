/*
 * Builds the page from the presentation passed in and the screen's own requiresCode_. The switch's
 * setter and page() meet in that field: a flip changes it, and the next page() adds or leaves out
 * the code card accordingly. Texts are looked up during each build, so a new language shows after
 * a rebuild.
 */
#include "stream-ui/settings/rules/this_device_screen.hpp"

#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/settings/rules/page_rules.hpp"

namespace zyl::ui {

using namespace settings;

ZYLThisDeviceSettings::ZYLThisDeviceSettings(const ZYLDashboardPresentation& presentation,
                                             std::function<void(bool)> setRequiresConnectionCode)
    : setRequiresConnectionCode_(std::move(setRequiresConnectionCode)),
      requiresCode_(presentation.requiresConnectionCode) {}

// Static and independent of the switch: it gives a card even when page() would not show one.
ZYLCodeCard ZYLThisDeviceSettings::codeCard(const ZYLDashboardPresentation& presentation) {
  return {sectionHeaderText(ZYLCopy::text("Device code", "Kode perangkat")), presentation.connectionCode,
          ZYLCopy::text("The code is supplied by the receiver service and is never fabricated by the UI.",
                        "Kode diberikan oleh layanan receiver dan tidak pernah dibuat-buat oleh UI.")};
}

ZYLSettingsPageModel ZYLThisDeviceSettings::page(const ZYLDashboardPresentation& presentation,
                                                 const ZYLCodeCardFactory& codeCardView) {
  // Needs a shared_ptr owner. Without one, or once the screen is gone, the pointer locks to null:
  // the switch then reads false and a flip does nothing.
  const std::weak_ptr<ZYLThisDeviceSettings> weak = weak_from_this();
  ZYLBinding<bool> required{[weak] {
                              auto screen = weak.lock();
                              return screen && screen->requiresCode_;
                            },
                            [weak](bool value) {
                              auto screen = weak.lock();
                              if (!screen) return;
                              screen->requiresCode_ = value;
                              // An empty std::function throws when called, so a missing action is
                              // skipped; the flip is still stored.
                              if (screen->setRequiresConnectionCode_) screen->setRequiresConnectionCode_(value);
                            }};
  Section device{"device",
                 std::nullopt,
                 {RowLabel{"device", presentation.deviceName, presentation.networkLabel, "iphone"}, Divider{"divider"},
                  Toggle{"requires-code", ZYLCopy::requireCode(),
                         ZYLCopy::text("New senders must enter the code shown on this device",
                                       "Pengirim baru harus memasukkan kode yang tampil pada perangkat ini"),
                         true, std::move(required)}}};
  ZYLSettingsPageModel page{ZYLCopy::thisDevice(), {std::move(device)}};
  // Without a card factory the block is still added under its key, with an empty view factory.
  if (requiresCode_) {
    const ZYLCodeCard card = codeCard(presentation);
    // Keyed by what it shows: a new code or language makes the card again,
    // an unchanged one keeps it.
    page.blocks.push_back(Custom{"code-card\n" + card.heading + "\n" + card.code + "\n" + card.footnote,
                                 codeCardView ? codeCardView(card) : ZYLViewFactory{}});
  }
  return page;
}

}  // namespace zyl::ui
