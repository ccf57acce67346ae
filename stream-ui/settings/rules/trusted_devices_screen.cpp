/*
 * Lists the trusted devices and revokes one in two steps. The trash action on a row only stores
 * the device in pendingRevoke_; alert() turns that into a question, whose buttons either clear it
 * or go through confirmRevoke(). Changes to the pending device pass through setPending(), which
 * then calls the changed hook.
 */
#include "stream-ui/settings/rules/trusted_devices_screen.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

using namespace settings;

ZYLTrustedDevicesScreen::ZYLTrustedDevicesScreen(ZYLTrustedDevicesInputs inputs) : inputs_(std::move(inputs)) {}

// Doesn't call changed and leaves a pending question as it is; the caller has to build the page
// again.
void ZYLTrustedDevicesScreen::apply(ZYLTrustedDevicesInputs inputs) { inputs_ = std::move(inputs); }

ZYLSettingsPageModel ZYLTrustedDevicesScreen::page() {
  ZYLSettingsPageModel page{ZYLCopy::indonesian() ? "Perangkat tepercaya" : "Trusted devices", {}};
  if (inputs_.devices.empty()) {
    page.blocks.push_back(EmptyState{"empty", "checkmark.shield",
                                     ZYLCopy::text("No trusted devices", "Tidak ada perangkat tepercaya"),
                                     ZYLCopy::text("Devices you approve will appear here. You can revoke access at any time.",
                                                   "Perangkat yang Anda setujui akan tampil di sini. Akses dapat dicabut "
                                                   "kapan saja.")});
    return page;
  }
  const std::string lastSeen = ZYLCopy::text("Last seen", "Terakhir terlihat");
  const std::string autoJoin = ZYLCopy::text("Auto join", "Gabung otomatis");
  Section section{"devices", std::nullopt, {}};
  const std::weak_ptr<ZYLTrustedDevicesScreen> weak = weak_from_this();
  for (std::size_t index = 0; index < inputs_.devices.size(); ++index) {
    const auto& device = inputs_.devices[index];
    // Skips the first row, so three devices get two dividers, each named after the device below
    // it.
    if (index > 0) section.items.push_back(Divider{"divider/" + device.id()});
    RowLabel row{"device/" + device.id(), device.name(), lastSeen + " " + device.lastSeen(), "desktopcomputer",
                 std::nullopt, std::string("trash")};
    // Captures a copy of the device, since apply() can replace the list while an older page is
    // still shown.
    row.action = [weak, device] {
      if (auto screen = weak.lock()) screen->setPending(device);
    };
    section.items.push_back(std::move(row));
    const auto host = device.localHost();
    // The row is already added here, so a device without a local host, or a screen without the
    // action, only loses the switch.
    if (!inputs_.setAutoJoin || !host) continue;
    // The switch shows the flag as published; a flip only asks the owner.
    const bool published = host->autoJoin;
    // The getter returns the captured flag, so a flip shows only after apply() brings a changed
    // one and the page is rebuilt.
    ZYLBinding<bool> value{[published] { return published; },
                           [set = inputs_.setAutoJoin, device](bool wanted) { set(device, wanted); }};
    section.items.push_back(Toggle{"auto-join/" + device.id(), autoJoin, std::nullopt, true, std::move(value)});
  }
  page.blocks.push_back(std::move(section));
  return page;
}

std::optional<Alert> ZYLTrustedDevicesScreen::alert() {
  if (!pendingRevoke_) return std::nullopt;
  const std::weak_ptr<ZYLTrustedDevicesScreen> weak = weak_from_this();
  return Alert{ZYLCopy::text("Revoke this device?", "Cabut perangkat ini?"),
               ZYLCopy::text("It must be paired again before it can connect.",
                             "Perangkat harus dipasangkan kembali sebelum dapat terhubung."),
               {{ZYLCopy::text("Cancel", "Batal"), AlertRole::cancel,
                 [weak] {
                   if (auto screen = weak.lock()) screen->setPending(std::nullopt);
                 }},
                {ZYLCopy::text("Revoke", "Cabut"), AlertRole::destructive, [weak] {
                   if (auto screen = weak.lock()) screen->confirmRevoke();
                 }}}};
}

void ZYLTrustedDevicesScreen::dismissAlert() { setPending(std::nullopt); }

// With no revoke action set, confirming just closes the question.
void ZYLTrustedDevicesScreen::confirmRevoke() {
  if (pendingRevoke_ && inputs_.revoke) {
    // A copy: the action may apply a new list meanwhile.
    const auto device = *pendingRevoke_;
    inputs_.revoke(device);
  }
  setPending(std::nullopt);
}

// Doesn't compare with the old value: dismissing when nothing is pending still calls the hook.
void ZYLTrustedDevicesScreen::setPending(std::optional<ZYLTrustedDevicePresentation> device) {
  pendingRevoke_ = std::move(device);
  if (changed) {
    // A copy: the view may replace the hook while drawing.
    const auto redraw = changed;
    redraw();
  }
}

}  // namespace zyl::ui
