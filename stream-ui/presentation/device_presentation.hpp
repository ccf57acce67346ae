#pragma once
// The small rows and states the presentation record is built from: the
// host settings summary, one discovered device's card and the enumerations
// the screens switch on. Immutable plain values compared member by member.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "stream-ui/presentation/raw_value_enumeration.hpp"

namespace zyl::ui {

// The operating system of a discovered device; built from a raw value only
// by an exact, case-sensitive match ("Windows" gives nothing).
enum class ZYLDevicePlatformCase : std::uint8_t { windows, macOS, linux, android, unknown };
class ZYLDevicePlatform : public ZYLRawValueEnumeration<ZYLDevicePlatform, ZYLDevicePlatformCase, std::string_view> {
 public:
  using enum ZYLDevicePlatformCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr std::array<std::string_view, 5> kRawValues{"windows", "macOS", "linux", "android", "unknown"};
};

// The role the client plays; "Host" gives nothing.
enum class ZYLUIRoleCase : std::uint8_t { player, host };
class ZYLUIRole : public ZYLRawValueEnumeration<ZYLUIRole, ZYLUIRoleCase, std::string_view> {
 public:
  using enum ZYLUIRoleCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr std::array<std::string_view, 2> kRawValues{"player", "host"};
};

// How available a discovered device is.
enum class ZYLDeviceState : std::uint8_t { online, busy, offline, connecting };

// The state of this device's stream receiver.
enum class ZYLReceiverState : std::uint8_t { starting, ready, error };

// What a host is asked to send, as the host screens summarise it; already
// in the language it was written in.
class ZYLHostSettingsPresentation {
 public:
  ZYLHostSettingsPresentation(std::string resolution, std::string audio, std::string response);

  const std::string& resolution() const { return resolution_; }
  const std::string& audio() const { return audio_; }
  const std::string& response() const { return response_; }

  friend bool operator==(const ZYLHostSettingsPresentation&, const ZYLHostSettingsPresentation&) = default;

 private:
  std::string resolution_;
  std::string audio_;
  std::string response_;
};

// One device card. Lists keep a card's identity by `id` across updates,
// while equality compares all seven members.
class ZYLDevicePresentation {
 public:
  ZYLDevicePresentation(std::string id, std::string name, std::string detail, ZYLDevicePlatform platform,
                        ZYLDeviceState state, bool supportsSteam, bool supportsGamepad);

  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& detail() const { return detail_; }  // the card's second line
  ZYLDevicePlatform platform() const { return platform_; }
  ZYLDeviceState state() const { return state_; }
  bool supportsSteam() const { return supportsSteam_; }
  bool supportsGamepad() const { return supportsGamepad_; }

  friend bool operator==(const ZYLDevicePresentation&, const ZYLDevicePresentation&) = default;

 private:
  std::string id_;
  std::string name_;
  std::string detail_;
  ZYLDevicePlatform platform_;
  ZYLDeviceState state_;
  bool supportsSteam_;
  bool supportsGamepad_;
};

}  // namespace zyl::ui
