#include "stream-host/desktop/virtual_gamepad_state.hpp"

#include <algorithm>
#include <cmath>

namespace zyl::host {
namespace {

constexpr std::uint16_t kUp = 1u << 11;
constexpr std::uint16_t kDown = 1u << 12;
constexpr std::uint16_t kLeft = 1u << 13;
constexpr std::uint16_t kRight = 1u << 14;

bool held(std::uint16_t buttons, int code) { return (buttons & (1u << (code - 1))) != 0; }

std::uint8_t bit(bool set, int position) { return set ? static_cast<std::uint8_t>(1u << position) : 0; }

void putLE16(std::span<std::uint8_t> report, std::size_t at, std::uint16_t value) {
  report[at] = static_cast<std::uint8_t>(value);
  report[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putLE32(std::span<std::uint8_t> report, std::size_t at, std::uint32_t value) {
  putLE16(report, at, static_cast<std::uint16_t>(value));
  putLE16(report, at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::int64_t stick(std::int16_t value) { return std::max<std::int64_t>(value, -32767); }

std::uint16_t xboxStick(std::int16_t value) {
  return static_cast<std::uint16_t>(((stick(value) * 65535 + 2147418112) / 2) / 32767);
}

std::uint16_t xboxTrigger(std::uint16_t value) {
  return static_cast<std::uint16_t>((std::int64_t{value} * 1023 + 32767) / 65535);
}

std::uint8_t sonyStick(std::int16_t value) {
  return static_cast<std::uint8_t>(((stick(value) * 255 + 8388352) / 2) / 32767);
}

std::uint8_t sonyTrigger(std::uint16_t value) {
  return static_cast<std::uint8_t>((std::int64_t{value} * 255 + 32767) / 65535);
}

// Rounded half away from zero and clamped; a non-finite value writes 0.
std::int16_t motion(float value, double scale) {
  const double scaled = static_cast<double>(value) * scale;
  if (!std::isfinite(scaled)) return 0;
  return static_cast<std::int16_t>(std::clamp(std::round(scaled), -32768.0, 32767.0));
}

void putTouch(std::span<std::uint8_t> report, std::size_t at, const MacVirtualGamepadState::Touch& touch,
              std::uint32_t height) {
  const std::uint32_t x = (std::uint32_t{touch.x} * 1919 + 32767) / 65535;
  const std::uint32_t y = (std::uint32_t{touch.y} * height + 32767) / 65535;
  report[at] = static_cast<std::uint8_t>((touch.id & 0x7F) | (touch.active ? 0 : 0x80));
  report[at + 1] = static_cast<std::uint8_t>(x & 0xFF);
  report[at + 2] = static_cast<std::uint8_t>((x >> 8) | ((y & 0x0F) << 4));
  report[at + 3] = static_cast<std::uint8_t>(y >> 4);
}

}  // namespace

bool MacVirtualGamepadState::apply(const RemoteInputEvent& event) {
  const int code = event.code;
  const std::int32_t x = event.valueX;
  switch (event.kind) {
    case RemoteInputEvent::controllerButton: {
      if (event.action > 1 || code < 1 || code > 16) return false;
      const auto mask = static_cast<std::uint16_t>(1u << (code - 1));
      buttons = event.action == 1 ? (buttons | mask) : (buttons & ~mask);
      return true;
    }
    case RemoteInputEvent::controllerAxis: {
      if (event.action != 1) return false;
      if (code >= 1 && code <= 4) {
        if (x < -32767 || x > 32767) return false;
        std::int16_t* const axes[] = {&leftX, &leftY, &rightX, &rightY};
        *axes[code - 1] = static_cast<std::int16_t>(x);
        return true;
      }
      if (code == 5 || code == 6) {
        if (x < 0 || x > 65535) return false;
        (code == 5 ? leftTrigger : rightTrigger) = static_cast<std::uint16_t>(x);
        return true;
      }
      return false;
    }
    case RemoteInputEvent::controllerReset:
      if (event.action > 2) return false;
      *this = neutral();
      return true;
    case RemoteInputEvent::controllerType: {
      // Checked but not kept: the code and the capability bits (bit 2 only
      // with bit 1, and either none or an odd value).
      if (event.action > 4 || code > 7 || x < 0 || x > 15) return false;
      if (x != 0 && (x & 1) == 0) return false;
      if ((x & 4) != 0 && (x & 2) == 0) return false;
      controllerType = event.action;
      return true;
    }
    case RemoteInputEvent::controllerTouch: {
      if (code > 1 || event.action > 2) return false;
      if (x < 0 || x > 65535 || event.valueY < 0 || event.valueY > 65535) return false;
      Touch& touch = touches[code];
      std::uint8_t id = touch.id;
      if (!touch.active && event.action != 0) id = static_cast<std::uint8_t>(nextTouchID++ & 0x7F);
      touch = Touch{event.action != 0, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(event.valueY), id};
      return true;
    }
    case RemoteInputEvent::controllerMotion: {
      if (event.action != 1 || code < 1 || code > 6 || x < -2'048'000 || x > 2'048'000) return false;
      const float value = static_cast<float>(x) / 1000.0f;
      (code <= 3 ? acceleration[code - 1] : gyroscope[code - 4]) = value;
      return true;
    }
    default:
      return false;
  }
}

MacVirtualGamepadState MacVirtualGamepadState::neutral() const {
  MacVirtualGamepadState state;
  state.controllerType = controllerType;
  return state;
}

std::uint8_t MacVirtualGamepadState::hatSwitch() const {
  const bool up = (buttons & kUp) && !(buttons & kDown);
  const bool down = (buttons & kDown) && !(buttons & kUp);
  const bool left = (buttons & kLeft) && !(buttons & kRight);
  const bool right = (buttons & kRight) && !(buttons & kLeft);
  if (up) return right ? 1 : left ? 7 : 0;
  if (down) return right ? 3 : left ? 5 : 4;
  if (right) return 2;
  if (left) return 6;
  return 8;
}

void MacVirtualGamepadState::encodeGeneric(std::span<std::uint8_t> report) const {
  if (report.size() != 15) return;
  putLE16(report, 0, buttons & 0x07FF);
  report[2] = hatSwitch();
  const std::int16_t axes[] = {leftX, leftY, rightX, rightY};
  for (std::size_t i = 0; i < 4; ++i) putLE16(report, 3 + 2 * i, static_cast<std::uint16_t>(stick(axes[i])));
  putLE16(report, 11, leftTrigger);
  putLE16(report, 13, rightTrigger);
}

void MacVirtualGamepadState::encodeXboxSeries(std::span<std::uint8_t> report) const {
  if (report.size() != 17) return;
  const std::int16_t axes[] = {leftX, leftY, rightX, rightY};
  for (std::size_t i = 0; i < 4; ++i) putLE16(report, 2 * i, xboxStick(axes[i]));
  putLE16(report, 8, xboxTrigger(leftTrigger));
  putLE16(report, 10, xboxTrigger(rightTrigger));
  // Buttons 1-8 as they are, then the stick presses (codes 10, 11); the
  // guide button (code 9) has its own byte.
  const auto mapped = static_cast<std::uint16_t>((buttons & 0x00FF) | (held(buttons, 10) ? 0x0100 : 0) |
                                                 (held(buttons, 11) ? 0x0200 : 0));
  putLE16(report, 12, mapped);
  const std::uint8_t hat = hatSwitch();
  report[14] = hat == 8 ? 0 : static_cast<std::uint8_t>(hat + 1);
  report[15] = bit(held(buttons, 9), 0);
}

void MacVirtualGamepadState::encodeSony(std::span<std::uint8_t> report, bool dualShock4, std::uint8_t sequence,
                                        std::uint64_t timestampMicros) const {
  if (report.size() != 64) return;
  report[0] = 1;
  report[1] = sonyStick(leftX);
  report[2] = sonyStick(leftY);
  report[3] = sonyStick(rightX);
  report[4] = sonyStick(rightY);

  const std::size_t faces = dualShock4 ? 5 : 8;
  report[faces] = static_cast<std::uint8_t>(hatSwitch() | bit(held(buttons, 3), 4) | bit(held(buttons, 1), 5) |
                                            bit(held(buttons, 2), 6) | bit(held(buttons, 4), 7));
  report[faces + 1] = static_cast<std::uint8_t>(
      bit(held(buttons, 5), 0) | bit(held(buttons, 6), 1) | bit(leftTrigger != 0, 2) | bit(rightTrigger != 0, 3) |
      bit(held(buttons, 7), 4) | bit(held(buttons, 8), 5) | bit(held(buttons, 10), 6) | bit(held(buttons, 11), 7));
  report[faces + 2] = static_cast<std::uint8_t>(bit(held(buttons, 9), 0) | bit(held(buttons, 16), 1));

  if (dualShock4) {
    report[7] |= static_cast<std::uint8_t>(sequence * 4);
    report[8] = sonyTrigger(leftTrigger);
    report[9] = sonyTrigger(rightTrigger);
    const auto low = static_cast<std::uint32_t>(timestampMicros);
    putLE16(report, 10, static_cast<std::uint16_t>(std::uint64_t{low} * 3 / 16));
  } else {
    report[7] = sequence;
    report[5] = sonyTrigger(leftTrigger);
    report[6] = sonyTrigger(rightTrigger);
    putLE32(report, 28, static_cast<std::uint32_t>(timestampMicros * 3));
  }

  const std::size_t gyroAt = dualShock4 ? 13 : 16;
  const std::size_t accelerationAt = dualShock4 ? 19 : 22;
  for (std::size_t i = 0; i < 3; ++i) {
    putLE16(report, gyroAt + 2 * i, static_cast<std::uint16_t>(motion(gyroscope[i], 16.0)));
    putLE16(report, accelerationAt + 2 * i, static_cast<std::uint16_t>(motion(acceleration[i], 835.3515)));
  }

  if (dualShock4) {
    report[30] = 0x1B;
    report[33] = 1;
    report[34] = sequence;
    putTouch(report, 35, touches[0], 941);
    putTouch(report, 39, touches[1], 941);
  } else {
    report[53] = 0x20;
    report[54] = 0x08;
    putTouch(report, 33, touches[0], 1079);
    putTouch(report, 37, touches[1], 1079);
  }
}

}  // namespace zyl::host
