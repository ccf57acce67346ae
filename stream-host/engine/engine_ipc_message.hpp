#pragma once
// One line the engine worker writes on its standard output: a reply, which
// carries the id of its command, or an unasked event, which carries
// `event` and no id. Every member is optional, left out when absent, read
// as absent when null; unknown members are ignored and a member of the
// wrong type fails the whole message. Plain value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "stream-host/codecs/recovery_probe_report.hpp"
#include "stream-host/sender/engine_telemetry.hpp"

namespace zyl::host {

struct EngineIPCMessage {
  std::optional<std::uint64_t> id{};             // replies only
  std::optional<std::string> event{};            // events only
  std::optional<bool> ok{};
  std::optional<std::string> text{};             // error text, state word or status
  std::optional<bool> value{};                   // yes/no queries
  std::optional<std::string> gamepadState{};     // "ready", "unavailable", "error"
  std::optional<EngineTelemetry> telemetry{};
  std::optional<RecoveryProbeReport> recovery{};
  std::optional<std::string> desktopGeneration{};
  std::optional<std::string> desktopSession{};

  // Compact JSON and a line feed, for one write; nothing when a text is not
  // valid UTF-8.
  std::optional<std::string> encodedLine() const;
  // The message of one line (without its line feed); nothing when the line
  // is not such a message.
  static std::optional<EngineIPCMessage> decodeLine(std::string_view line);

  friend bool operator==(const EngineIPCMessage&, const EngineIPCMessage&) = default;
};

void to_json(platform::Json& json, const EngineIPCMessage& message);
// Throws platform::JsonError.
void from_json(const platform::Json& json, EngineIPCMessage& message);

}  // namespace zyl::host
