/*
 * Builds the texts and view models of the television canvas from the dashboard presentation and
 * the current language. The host panel derives its cards, refresh button and empty state from two
 * inputs, the device list and the searching flag. The panel's download line and the first usage
 * step share one site text, so they cannot disagree. No result is stored here, so after a language
 * change the caller has to ask again.
 */
#include "stream-ui/tv/rules/impl/tv_canvas_model.hpp"

#include "stream-ui/presentation/copy.hpp"

#ifndef ZYL_CLIENT_DOWNLOAD_SITE
// A fallback: a value defined by the build takes precedence.
#define ZYL_CLIENT_DOWNLOAD_SITE "download.zyl-stream.invalid"
#endif

namespace zyl::ui {
namespace {

// Counted in devices: three give no hint, four do.
constexpr std::size_t kScrollHintFrom = 4;

// A function rather than a constant, so the language is looked up at each call.
std::string sectionTitle() { return ZYLCopy::text("ACTIVE DEVICES ON THE NETWORK", "PERANGKAT AKTIF DI JARINGAN"); }

}  // namespace

// Keep both lists in the same order and of the same length: currentPromotion picks by index alone,
// so a language switch at one index should stay on the same topic.
std::vector<ZYLTVPromotion> tvPromotions(bool indonesian) {
  if (indonesian) {
    return {
        {"GAME STEAM DI LAYAR BESAR", "Mainkan koleksi game Steam dari PC langsung melalui TV."},
        {"TV JADI PROYEKTOR KANTOR", "Presentasi tanpa kabel dari PC. Hubungkan keyboard dan mouse ke PC atau TV."},
        {"MAIN BERSAMA HINGGA 4 PEMAIN", "Xbox, PS4/DualShock 4, gamepad umum, dan gamepad PS2 via adaptor USB."},
        {"KONTROL SESUAI CARA KAMU", "Gunakan keyboard, mouse, atau gamepad dari PC maupun TV."},
        {"PC DI MANA SAJA", "Mainkan dan kendalikan PC melalui TV dalam jaringan yang sama."},
    };
  }
  return {
      {"STEAM GAMES ON THE BIG SCREEN", "Play your PC Steam library directly on your TV."},
      {"TURN YOUR TV INTO AN OFFICE DISPLAY",
       "Present wirelessly from your PC. Connect a keyboard and mouse to the PC or TV."},
      {"PLAY TOGETHER WITH UP TO 4 PLAYERS",
       "Xbox, PS4/DualShock 4, standard gamepads, and PS2 gamepads via USB adapter."},
      {"CONTROL YOUR WAY", "Use a keyboard, mouse, or gamepad from your PC or TV."},
      {"YOUR PC ANYWHERE", "Play and control your PC on a TV on the same network."},
  };
}

// The modulo lets a caller's counter run on: with five pairs, index 7 gives the pair at 2. A list
// must not become empty, as the modulo would then divide by zero.
ZYLTVPromotion currentPromotion(std::size_t index) {
  const auto promotions = tvPromotions(ZYLCopy::indonesian());
  return promotions[index % promotions.size()];
}

std::string tvDownloadSite() { return ZYL_CLIENT_DOWNLOAD_SITE; }

std::string tvDownloadLine() {
  return ZYLCopy::text("Download Host for Windows, macOS, or Linux from ",
                       "Unduh Host untuk Windows, macOS, atau Linux dari ") +
         tvDownloadSite() + ".";
}

std::string tvHeaderLine(const ZYLDashboardPresentation& presentation) {
  return presentation.networkLabel + " \u2022 v" + presentation.version;
}

ZYLTVHostPanelModel hostPanelModel(const ZYLDashboardPresentation& presentation) {
  ZYLTVHostPanelModel model;
  for (const auto& device : presentation.devices) {
    // The optional is tested before it is read, so without a selection every card stays
    // unselected.
    const bool selected = presentation.selectedDeviceID && *presentation.selectedDeviceID == device.id();
    model.cards.push_back({device, selected});
  }
  model.scrollHint = presentation.devices.size() >= kScrollHintFrom;
  model.refreshEnabled = !presentation.searching;
  model.refreshSpinner = presentation.searching;
  // A search that already has devices shows its progress in the refresh button alone; the empty
  // state stays unset.
  if (presentation.devices.empty()) {
    if (presentation.searching) {
      model.empty = ZYLTVEmptyState{true, ZYLCopy::text("Searching for devices…", "Mencari perangkat…"),
                                    ZYLDesign::white, std::nullopt};
    } else {
      model.empty = ZYLTVEmptyState{false, ZYLCopy::text("No devices found", "Belum ada perangkat ditemukan"),
                                    ZYLDesign::gold, tvDownloadLine()};
    }
  }
  return model;
}

ZYLTVPlatformMark tvPlatformMark(ZYLDevicePlatform platform) {
  switch (platform.value()) {
    case ZYLDevicePlatform::windows:
      return {"tv_windows", false};
    case ZYLDevicePlatform::macOS:
      return {"tv_apple", false};
    case ZYLDevicePlatform::linux:
      return {"tv_linux", false};
    case ZYLDevicePlatform::android:
      return {"tv_android", false};
    case ZYLDevicePlatform::unknown:
      break;
  }
  // The unknown platform breaks out of the switch to here, and so does a value without a case. The
  // true flag marks the name as a symbol, not an image resource.
  return {"desktopcomputer", true};
}

std::vector<ZYLTVStepText> tvSteps() {
  return {
      {"01", ZYLCopy::text("Download Host", "Download Host"), tvDownloadSite()},
      {"02", ZYLCopy::text("One network", "Satu jaringan"), "Wi-Fi / LAN"},
      {"03", ZYLCopy::text("Select a device", "Pilih perangkat"), sectionTitle()},
  };
}

}  // namespace zyl::ui
