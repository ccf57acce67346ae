#pragma once
// One command of the application to its engine worker: a JSON object on one
// line of the worker's standard input (see engine_line_buffer.hpp). `id`
// and `action` are required; every other member is optional, left out when
// absent and read as absent when null. Unknown members are ignored. A
// member of the wrong type (a negative or fractional integer, a volume
// beyond a 32-bit float, an unknown game-controller profile, a desktop
// authorization that does not read) fails the whole command. Plain value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "stream-host/desktop/desktop_engine_authorization.hpp"
#include "stream-host/desktop/gamepad_profile.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

struct EngineIPCCommand {
  std::uint64_t id = 0;  // counts up from 1 across worker restarts
  std::string action;
  std::optional<std::uint64_t> token{};                      // "configure", "arm"
  std::optional<StreamProfile> profile{};                    // "configure", "arm", "video", "desktopConfigure"
  std::optional<float> volume{};                             // "audio": 1.0 is 100 %
  std::optional<bool> muted{};                               // "audio"
  std::optional<std::uint32_t> dropEvery{};                  // "recovery"
  std::optional<double> delaySeconds{};                      // "recovery"
  std::optional<double> durationSeconds{};                   // "recovery"
  std::optional<MacGamepadProfileSelection> gamepadProfile{};  // "setGamepadProfile"
  std::optional<DesktopEngineAuthorization> desktop{};       // "desktopConfigure"
  std::optional<std::string> desktopSession{};               // "desktopStop"
  std::optional<std::string> desktopGeneration{};            // "desktopStop"

  // Compact JSON and a line feed, for one write; nothing when a text is not
  // valid UTF-8.
  std::optional<std::string> encodedLine() const;
  // The command of one line (without its line feed); nothing when the line
  // is not such a command.
  static std::optional<EngineIPCCommand> decodeLine(std::string_view line);

  friend bool operator==(const EngineIPCCommand&, const EngineIPCCommand&) = default;
};

void to_json(platform::Json& json, const EngineIPCCommand& command);
// Throws platform::JsonError, or the desktop authorization's own failure.
void from_json(const platform::Json& json, EngineIPCCommand& command);

}  // namespace zyl::host
