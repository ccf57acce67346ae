#include "stream-host/engine/engine_ipc_message.hpp"

#include "stream-host/engine/impl/ipc_json.hpp"

namespace zyl::host {

void to_json(platform::Json& json, const EngineIPCMessage& message) {
  json = platform::Json::object();
  ipc::put(json, "id", message.id);
  ipc::put(json, "event", message.event);
  ipc::put(json, "ok", message.ok);
  ipc::put(json, "text", message.text);
  ipc::put(json, "value", message.value);
  ipc::put(json, "gamepadState", message.gamepadState);
  ipc::put(json, "telemetry", message.telemetry);
  ipc::put(json, "recovery", message.recovery);
  ipc::put(json, "desktopGeneration", message.desktopGeneration);
  ipc::put(json, "desktopSession", message.desktopSession);
}

void from_json(const platform::Json& json, EngineIPCMessage& message) {
  const StrictJsonObject object(json);
  EngineIPCMessage decoded;
  decoded.id = ipc::optionalUnsigned64(object, "id");
  decoded.event = object.optionalString("event");
  decoded.ok = object.optionalBoolean("ok");
  decoded.text = object.optionalString("text");
  decoded.value = object.optionalBoolean("value");
  decoded.gamepadState = object.optionalString("gamepadState");
  decoded.telemetry = ipc::optionalRecord<EngineTelemetry>(object, "telemetry");
  decoded.recovery = ipc::optionalRecord<RecoveryProbeReport>(object, "recovery");
  decoded.desktopGeneration = object.optionalString("desktopGeneration");
  decoded.desktopSession = object.optionalString("desktopSession");
  message = std::move(decoded);
}

std::optional<std::string> EngineIPCMessage::encodedLine() const { return ipc::encodedLine(*this); }

std::optional<EngineIPCMessage> EngineIPCMessage::decodeLine(std::string_view line) {
  return ipc::decodeLine<EngineIPCMessage>(line);
}

}  // namespace zyl::host
