#include "stream-host/engine/engine_ipc_command.hpp"

#include <cmath>
#include <limits>

#include "stream-host/engine/impl/ipc_json.hpp"

namespace zyl::host {
namespace {

std::optional<float> optionalFloat(const StrictJsonObject& object, std::string_view key) {
  const auto number = object.optionalNumber(key);
  if (!number) return std::nullopt;
  if (std::fabs(*number) > std::numeric_limits<float>::max()) StrictJsonObject::fail(key, "does not fit a 32-bit float");
  return static_cast<float>(*number);
}

}  // namespace

void to_json(platform::Json& json, const EngineIPCCommand& command) {
  json = platform::Json{{"id", command.id}, {"action", command.action}};
  ipc::put(json, "token", command.token);
  ipc::put(json, "profile", command.profile);
  ipc::put(json, "volume", command.volume);
  ipc::put(json, "muted", command.muted);
  ipc::put(json, "dropEvery", command.dropEvery);
  ipc::put(json, "delaySeconds", command.delaySeconds);
  ipc::put(json, "durationSeconds", command.durationSeconds);
  ipc::put(json, "gamepadProfile", command.gamepadProfile);
  if (command.desktop) json["desktop"] = command.desktop->json();
  ipc::put(json, "desktopSession", command.desktopSession);
  ipc::put(json, "desktopGeneration", command.desktopGeneration);
}

void from_json(const platform::Json& json, EngineIPCCommand& command) {
  const StrictJsonObject object(json);
  EngineIPCCommand decoded;
  decoded.id = ipc::unsigned64(object.required("id"), "id");
  decoded.action = object.string("action");
  decoded.token = ipc::optionalUnsigned64(object, "token");
  decoded.profile = ipc::optionalRecord<StreamProfile>(object, "profile");
  decoded.volume = optionalFloat(object, "volume");
  decoded.muted = object.optionalBoolean("muted");
  if (const auto dropEvery = object.optionalInteger("dropEvery", 0, std::numeric_limits<std::uint32_t>::max())) {
    decoded.dropEvery = static_cast<std::uint32_t>(*dropEvery);
  }
  decoded.delaySeconds = object.optionalNumber("delaySeconds");
  decoded.durationSeconds = object.optionalNumber("durationSeconds");
  decoded.gamepadProfile = ipc::optionalRecord<MacGamepadProfileSelection>(object, "gamepadProfile");
  if (const platform::Json* desktop = object.member("desktop")) {
    decoded.desktop = DesktopEngineAuthorization::fromJson(*desktop);
  }
  decoded.desktopSession = object.optionalString("desktopSession");
  decoded.desktopGeneration = object.optionalString("desktopGeneration");
  command = std::move(decoded);
}

std::optional<std::string> EngineIPCCommand::encodedLine() const { return ipc::encodedLine(*this); }

std::optional<EngineIPCCommand> EngineIPCCommand::decodeLine(std::string_view line) {
  return ipc::decodeLine<EngineIPCCommand>(line);
}

}  // namespace zyl::host
