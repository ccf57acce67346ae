/*
 * Builds the camera page and the list of computers allowed to receive the camera. The draft is
 * read while a page is built, which decides what it contains, and written through field bindings
 * when a control is used. Stopping and revoking go through callbacks copied into the rows. Because
 * a page is a snapshot, a changed setting, session or device list shows only after the page is
 * built again.
 */
#include "stream-ui/settings/rules/camera_settings.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;

std::string ZYLCameraSettings::bitrateText(double megabits) {
  // Cuts the fraction off instead of rounding, so 12.9 reads "12 Mbps". The conversion to a whole
  // number also avoids the six decimals std::to_string gives a double.
  return std::to_string(static_cast<long>(std::trunc(megabits))) + " Mbps";
}

ZYLSettingsPageModel ZYLCameraSettings::page() const {
  const std::string title = ZYLCopy::text("Camera", "Kamera");
  // Leaves before any draft field is read, so an unsupported device gets the reason alone and no
  // controls.
  if (!capabilities.supportsCamera) {
    return {title,
            {EmptyState{"unavailable", "camera.fill", ZYLCopy::text("Camera unavailable", "Kamera tidak tersedia"),
                        ZYLCopy::unavailableReason(capabilities.unavailableReason)}}};
  }

  auto lens = Picker::of<ZYLCameraLens>(
      title, std::nullopt, {ZYLCameraLens::front, ZYLCameraLens::back},
      [](const ZYLCameraLens& value) { return ZYLCopy::cameraLens(value); }, fieldBinding(draft, &Draft::cameraLens));
  // The ids are set by hand because captions change with the language while these do not.
  lens.id = "cameraLens";
  auto resolution = Picker::of<ZYLResolution>(
      ZYLCopy::text("Resolution", "Resolusi"), std::nullopt, {ZYLResolution::p720, ZYLResolution::p1080},
      [](const ZYLResolution& value) { return std::string(value.rawValue()); },
      fieldBinding(draft, &Draft::cameraResolution));
  resolution.id = "cameraResolution";
  // Shown, never changed here: the one choice is the current rate, disabled.
  const auto rate = fieldBinding(draft, &Draft::cameraFramesPerSecond);
  // The choice list is made from the stored rate itself, so the current value is always among the
  // choices, whatever it is: a stored 60 lists just "60 FPS". The last function refuses every
  // value, which keeps the entry from being chosen.
  auto frameRate = Picker::of<std::int64_t>(
      "Frame rate",
      ZYLCopy::text("Unavailable for the selected camera and resolution",
                    "Tidak tersedia untuk kamera dan resolusi yang dipilih"),
      {rate.get()}, [](const std::int64_t& value) { return std::to_string(value) + " FPS"; }, rate,
      [](const std::int64_t&) { return false; });
  frameRate.id = "cameraFramesPerSecond";
  auto rotation = Picker::of<ZYLCameraRotation>(
      ZYLCopy::text("Rotation", "Rotasi"), std::nullopt,
      {ZYLCameraRotation::zero, ZYLCameraRotation::clockwise90, ZYLCameraRotation::upsideDown,
       ZYLCameraRotation::clockwise270},
      [](const ZYLCameraRotation& value) { return value.label(); }, fieldBinding(draft, &Draft::cameraRotation));
  rotation.id = "cameraRotation";
  auto profile = Picker::of<ZYLCameraProfile>(
      ZYLCopy::text("Quality profile", "Profil kualitas"), std::nullopt,
      {ZYLCameraProfile::lowLatency, ZYLCameraProfile::balanced, ZYLCameraProfile::quality},
      [](const ZYLCameraProfile& value) { return ZYLCopy::cameraProfile(value); },
      fieldBinding(draft, &Draft::cameraProfile));
  profile.id = "cameraProfile";
  // One binding serves both the toggle and the test below, so the switch and the slider's presence
  // follow the same field.
  const auto automatic = fieldBinding(draft, &Draft::automaticCameraBitrate);

  Section capture{"capture",
                  ZYLCopy::text("Capture", "Pengambilan"),
                  {lens, Divider{}, resolution, Divider{}, frameRate, Divider{}, rotation, Divider{}, profile, Divider{},
                   Toggle{"automaticCameraBitrate", ZYLCopy::text("Automatic camera bitrate", "Bitrate kamera otomatis"),
                          std::nullopt, true, automatic}}};
  // The manual rate is offered only while the automatic one is off. Switching the toggle does not
  // add or remove the slider on this page; the next build does.
  if (!automatic.get()) {
    const auto bitrate = fieldBinding(draft, &Draft::cameraBitrateMbps);
    capture.items.emplace_back(Divider{"bitrateDivider"});
    capture.items.emplace_back(Slider{"cameraBitrateMbps", ZYLCopy::text("Camera bitrate", "Bitrate kamera"),
                                      std::nullopt, bitrateText(bitrate.get()), {1, 50}, 1, bitrate});
  }

  // Asked once, so the note, the symbol and the enabled state of the rows below agree even if the
  // session ends meanwhile.
  const bool running = streaming();
  RowLabel stopRow{"stop", ZYLCopy::text("Stop camera sharing", "Hentikan berbagi kamera"),
                   running ? std::nullopt
                           : std::optional(ZYLCopy::text("No active camera session", "Tidak ada sesi kamera aktif")),
                   "stop.circle"};
  // Copies the callback, so the row does not refer back to this object. With no callback set, a
  // click does nothing.
  stopRow.action = [stop = stop] {
    if (stop) stop();
  };
  // Disabled while nothing is running, matching the note that there is no active session.
  stopRow.enabled = running;
  // The trusted computers row shows their number as its note, counted now, and leads to the page
  // its factory makes.
  Section session{"session",
                  ZYLCopy::text("Session", "Sesi"),
                  {RowLabel{"status", "Status", status, running ? "video.fill" : "video.slash"},
                   Divider{},
                   RowLabel{"consent", ZYLCopy::text("Consent", "Persetujuan"),
                            ZYLCopy::text("Linux permission and an explicit start action are required before capture.",
                                          "Izin Linux dan tindakan mulai yang eksplisit diperlukan sebelum capture."),
                            "hand.raised"},
                   Divider{},
                   NavigationRow{"trustedComputers", ZYLCopy::text("Trusted computers", "Komputer tepercaya"),
                                 std::to_string(trustedDevices.size()), "checkmark.shield", trustedComputers},
                   Divider{},
                   std::move(stopRow)}};
  return {title, {std::move(capture), std::move(session)}};
}

ZYLSettingsPageModel ZYLCameraSettings::trustedComputersPage() const {
  const std::string title = ZYLCopy::text("Trusted computers", "Komputer tepercaya");
  // This return is also what makes the back() call further down valid, since an empty list has no
  // last entry.
  if (trustedDevices.empty()) {
    return {title,
            {EmptyState{"empty", "checkmark.shield", ZYLCopy::text("No camera recipients", "Tidak ada penerima kamera"),
                        ZYLCopy::text("Computers approved for camera sharing will appear here for revocation.",
                                      "Komputer yang disetujui untuk berbagi kamera akan tampil di sini untuk "
                                      "pencabutan akses.")}}};
  }
  Section list{"recipients", std::nullopt, {}};
  // Dividers are decided by id and not by position: for ids a, b, b only the first row is followed
  // by one.
  const std::string& last = trustedDevices.back().id();
  for (std::size_t index = 0; index < trustedDevices.size(); ++index) {
    const auto& device = trustedDevices[index];
    // The id uses the position, so two entries with the same device id still get distinct rows,
    // such as "recipient/0" and "recipient/1".
    RowLabel row{"recipient/" + std::to_string(index), device.name(), device.lastSeen(), "desktopcomputer",
                 std::nullopt, std::string("trash")};
    // The device is copied into the action, so a click revokes the one that was shown even if the
    // list has changed since.
    row.action = [revoke = revoke, device] {
      if (revoke) revoke(device);
    };
    row.destructive = true;
    list.items.emplace_back(std::move(row));
    // As the Part has it: no divider after any row sharing the last entry's id.
    if (device.id() != last) list.items.emplace_back(Divider{"divider/" + std::to_string(index)});
  }
  return {title, {std::move(list)}};
}

}  // namespace zyl::ui
