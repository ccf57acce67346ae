#include "stream-ui/settings/rules/gamepad_test_screen.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <utility>

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace {

ZYLControllerTestReading noController() {
  ZYLControllerTestReading reading;
  reading.name = ZYLCopy::text("No controller", "Tidak ada controller");
  return reading;
}

// As "%+.2f" in the C locale, whatever locale the toolkit set.
std::string signedTwoDecimals(float value) {
  char digits[48];
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value), std::chars_format::fixed, 2).ptr;
  std::string text(digits, end);
  return text.starts_with('-') ? text : "+" + text;
}

}  // namespace

std::shared_ptr<ZYLGamepadTestView> ZYLGamepadTestView::make(std::vector<ZYLControllerPresentation> controllers,
                                                             bool enabled, ZYLControllerTester tester) {
  return std::shared_ptr<ZYLGamepadTestView>(new ZYLGamepadTestView(std::move(controllers), enabled, std::move(tester)));
}

ZYLGamepadTestView::ZYLGamepadTestView(std::vector<ZYLControllerPresentation> controllers, bool enabled,
                                       ZYLControllerTester tester)
    : controllers_(std::move(controllers)),
      enabled_(enabled),
      tester_(std::move(tester)),
      reading_(noController()),
      listCheck_([this](const std::vector<std::string>& ids) { return checkList(weak_from_this(), ids); }),
      refreshLoop_([this](const std::string& id) { return refresh(weak_from_this(), id); }) {}

ZYLGamepadTestView::~ZYLGamepadTestView() = default;

std::vector<std::string> ZYLGamepadTestView::ids() const {
  std::vector<std::string> all;
  for (const auto& controller : controllers_) all.push_back(controller.id());
  return all;
}

void ZYLGamepadTestView::apply(std::vector<ZYLControllerPresentation> controllers) {
  controllers_ = std::move(controllers);
  listCheck_.update(ids());
  if (changed) changed();
}

void ZYLGamepadTestView::appeared() {
  if (selectedID_.empty() && !controllers_.empty()) setSelected(controllers_.front().id());
  listCheck_.shown(ids());
  refreshLoop_.shown(selectedID_);
}

void ZYLGamepadTestView::disappeared() {
  listCheck_.hidden();
  refreshLoop_.hidden();
}

void ZYLGamepadTestView::select(std::string controllerID) { setSelected(std::move(controllerID)); }

void ZYLGamepadTestView::setSelected(std::string controllerID) {
  if (controllerID == selectedID_) return;
  selectedID_ = std::move(controllerID);
  refreshLoop_.update(selectedID_);
  if (changed) changed();
}

void ZYLGamepadTestView::setReading(ZYLControllerTestReading reading) {
  if (reading == reading_) return;
  reading_ = std::move(reading);
  if (changed) changed();
}

void ZYLGamepadTestView::setMessage(std::string message) {
  vibrationMessage_ = std::move(message);
  if (changed) changed();
}

platform::MainTask<> ZYLGamepadTestView::checkList(std::weak_ptr<ZYLGamepadTestView> weak, std::vector<std::string> ids) {
  const auto self = weak.lock();
  if (!self) co_return;
  if (std::find(ids.begin(), ids.end(), self->selectedID_) != ids.end()) co_return;
  self->setSelected(ids.empty() ? std::string() : ids.front());
}

platform::MainTask<> ZYLGamepadTestView::refresh(std::weak_ptr<ZYLGamepadTestView> weak, std::string controllerID) {
  for (;;) {
    if (co_await platform::task::stopRequested() || controllerID.empty()) co_return;
    {
      const auto self = weak.lock();
      if (!self) co_return;
      self->setReading(self->tester_.reading(controllerID));
    }
    try {
      co_await platform::task::sleepFor(kRefreshInterval);
    } catch (const platform::CancellationError&) {
      co_return;
    }
  }
}

void ZYLGamepadTestView::testVibration() {
  setMessage(ZYLCopy::text("Sending vibration\u2026", "Mengirim getaran\u2026"));
  vibrate(weak_from_this());
}

platform::MainTask<> ZYLGamepadTestView::vibrate(std::weak_ptr<ZYLGamepadTestView> weak) {
  platform::MainTask<bool> test;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    test = self->tester_.vibrate(self->selectedID_);
  }
  const bool played = co_await test;
  const auto self = weak.lock();
  if (!self) co_return;
  self->setMessage(played ? ZYLCopy::text("Vibration sent. Confirm it was felt on the selected controller.",
                                          "Getaran dikirim. Pastikan getaran terasa pada controller yang dipilih.")
                          : ZYLCopy::text("Vibration is unavailable for this controller.",
                                          "Getaran tidak tersedia untuk controller ini."));
}

ZYLSettingsPageModel ZYLGamepadTestView::page() {
  using namespace settings;
  if (showsEmptyState()) {
    return {"Test Gamepad",
            {EmptyState{"empty", "gamecontroller",
                        ZYLCopy::text("No controller connected", "Tidak ada controller terhubung"),
                        ZYLCopy::text("Connect an MFi, Xbox, PlayStation, or compatible controller to test it here.",
                                      "Hubungkan controller MFi, Xbox, PlayStation, atau yang kompatibel untuk "
                                      "mengujinya di sini.")}}};
  }
  // A repeated id is one choice, labelled by its first controller.
  std::vector<std::string> choices;
  std::vector<std::string> labels;
  for (const auto& controller : controllers_) {
    if (std::find(choices.begin(), choices.end(), controller.id()) != choices.end()) continue;
    choices.push_back(controller.id());
    labels.push_back(controller.name());
  }
  const std::weak_ptr<ZYLGamepadTestView> weak = weak_from_this();
  auto picker = Picker::of<std::string>(
      ZYLCopy::text("Connected controller", "Controller terhubung"), std::nullopt, choices,
      [choices, labels](const std::string& id) {
        return labels[static_cast<std::size_t>(std::find(choices.begin(), choices.end(), id) - choices.begin())];
      },
      ZYLBinding<std::string>{[weak] {
                                const auto self = weak.lock();
                                return self ? self->selectedID_ : std::string();
                              },
                              [weak](std::string id) {
                                if (const auto self = weak.lock()) self->select(std::move(id));
                              }});
  picker.id = "controller";

  Section live{"live",
               ZYLCopy::text("Live input", "Input langsung"),
               {RowLabel{"reading", reading_.name, buttonsNote(), "gamecontroller.fill"},
                Divider{},
                Meter{"leftStick", ZYLCopy::text("Left stick", "Stick kiri"), axisText(reading_.leftX, reading_.leftY)},
                Meter{"rightStick", ZYLCopy::text("Right stick", "Stick kanan"),
                      axisText(reading_.rightX, reading_.rightY)},
                Meter{"leftTrigger", "L2", triggerText(reading_.leftTrigger), static_cast<double>(reading_.leftTrigger)},
                Meter{"rightTrigger", "R2", triggerText(reading_.rightTrigger),
                      static_cast<double>(reading_.rightTrigger)}}};

  ZYLSettingsPageModel model{"Test Gamepad",
                             {Section{"controller", "Controller", {std::move(picker)}}, std::move(live),
                              PrimaryButton{"vibrate", ZYLCopy::text("Test vibration", "Uji getaran"), "waveform",
                                            vibrationEnabled(), [weak] {
                                              if (const auto self = weak.lock()) self->testVibration();
                                            }}}};
  if (!vibrationMessage_.empty()) {
    model.blocks.emplace_back(Text{"message", vibrationMessage_, 12, ZYLFontWeight::regular, TextTone::mist});
  }
  return model;
}

std::string ZYLGamepadTestView::buttonsNote() const {
  if (reading_.activeButtons.empty()) return ZYLCopy::text("No buttons pressed", "Tidak ada tombol ditekan");
  std::string note;
  for (const auto& button : reading_.activeButtons) note += (note.empty() ? "" : " \u00b7 ") + button;
  return note;
}

std::string ZYLGamepadTestView::axisText(float x, float y) {
  return "X " + signedTwoDecimals(x) + " \u00b7 Y " + signedTwoDecimals(y);
}

std::string ZYLGamepadTestView::triggerText(float value) {
  return std::to_string(static_cast<long>(std::trunc(static_cast<double>(value) * 100.0))) + "%";
}

}  // namespace zyl::ui
