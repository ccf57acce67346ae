/*
 * Turns the draft binding, the controller list and the capabilities into three sections, in the
 * order they are shown. Each control gets a binding to one draft field, made by fieldBinding, so a
 * change goes to the draft and not into the model. Texts are plain strings taken at build time, so
 * a new language, controller or deadzone reading shows only in the model of the next page() call.
 */
#include "stream-ui/settings/rules/input_settings.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;

namespace {

// Fills Toggle by position; the two fixed values are no note and enabled, so none of this screen's
// switches is ever dimmed.
Toggle toggle(const char* id, std::string title, ZYLBinding<bool> value) {
  return {id, std::move(title), std::nullopt, true, std::move(value)};
}

}  // namespace

// Rounds down and not to the nearest percent: 0.125 gives 12%.
std::string ZYLInputSettings::deadzoneText(double deadzone) {
  return std::to_string(static_cast<long>(std::floor(deadzone * 100 + 1e-9))) + "%";
}

ZYLSettingsPageModel ZYLInputSettings::page() const {
  Section connected{"connected", ZYLCopy::text("Connected controllers", "Controller terhubung"), {}};
  if (controllers.empty()) {
    connected.items.emplace_back(SectionText{"noControllers",
                                             ZYLCopy::text("No game controller devices are connected.",
                                                           "Tidak ada perangkat game controller yang terhubung."),
                                             13, ZYLFontWeight::regular, TextTone::mist, 16});
  }
  for (const auto& controller : controllers) {
    // The list is empty only before the first controller's row, so dividers fall between rows: two
    // controllers give row, divider, row. The ids carry controller.id(), so plugging in another
    // one changes the page's structure, while a changed name only updates a text.
    if (!connected.items.empty()) connected.items.emplace_back(Divider{"divider/" + controller.id()});
    connected.items.emplace_back(RowLabel{"controller/" + controller.id(), controller.name(), controller.detail(),
                                          "gamecontroller.fill"});
  }

  ZYLViewFactory test;
  // Calling an empty std::function throws, so without a factory the row is still listed but its
  // destination stays empty. The call makes only the view factory, not the view, and passes a copy
  // of the controllers as they are now.
  if (gamepadTest) test = gamepadTest(controllers, capabilities.supportsGameControllers);
  auto scroll = Picker::of<ZYLScrollStick>(
      "Scroll stick", std::nullopt, {ZYLScrollStick::none, ZYLScrollStick::left, ZYLScrollStick::right},
      [](const ZYLScrollStick& stick) { return ZYLCopy::scrollStick(stick); }, fieldBinding(draft, &Draft::scrollStick));
  // Picker::of leaves the id empty, so it has to be set afterwards.
  scroll.id = "scrollStick";
  // Used twice below: read once for the slider's text, then handed to the slider itself. The range
  // 0 to 0.3 in steps of 0.01 gives 30 steps.
  const auto deadzone = fieldBinding(draft, &Draft::deadzone);
  Section controller{"controller", "Controller",
                     {NavigationRow{"gamepadTest", "Test Gamepad",
                                    ZYLCopy::text("View live buttons, sticks, and triggers",
                                                  "Lihat tombol, stick, dan trigger secara langsung"),
                                    "scope", std::move(test)},
                      Divider{},
                      toggle("automaticGamepad", ZYLCopy::text("Automatic gamepad", "Gamepad otomatis"),
                             fieldBinding(draft, &Draft::automaticGamepad)),
                      Divider{},
                      Slider{"deadzone", ZYLCopy::text("Stick deadzone", "Deadzone stick"), std::nullopt,
                             deadzoneText(deadzone.get()), {0, 0.3}, 0.01, deadzone},
                      Divider{},
                      toggle("gamepadMouse", ZYLCopy::text("Gamepad controls mouse", "Gamepad mengontrol mouse"),
                             fieldBinding(draft, &Draft::gamepadMouse)),
                      Divider{},
                      scroll,
                      Divider{},
                      toggle("swapFaceButtons", ZYLCopy::text("Swap face buttons", "Tukar tombol muka"),
                             fieldBinding(draft, &Draft::swapFaceButtons)),
                      Divider{},
                      toggle("gamepadTouchpad", "Touchpad gamepad", fieldBinding(draft, &Draft::gamepadTouchpad))}};

  Section pointer{"pointer", ZYLCopy::text("Pointer & touch", "Pointer & sentuh"),
                  {toggle("touchscreenTrackpad", ZYLCopy::text("Touchscreen as trackpad", "Layar sentuh sebagai trackpad"),
                          fieldBinding(draft, &Draft::touchscreenTrackpad)),
                   Divider{},
                   toggle("mouseBackForward", ZYLCopy::text("Mouse back and forward", "Tombol kembali dan maju mouse"),
                          fieldBinding(draft, &Draft::mouseBackForward)),
                   Divider{},
                   toggle("desktopMouseMode", ZYLCopy::text("Desktop mouse mode", "Mode mouse desktop"),
                          fieldBinding(draft, &Draft::desktopMouseMode))}};

  return {ZYLCopy::text("Input & Controllers", "Input & Controller"),
          {std::move(connected), std::move(controller), std::move(pointer)}};
}

}  // namespace zyl::ui
