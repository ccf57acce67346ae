#pragma once
// The documents a scripted desktop host answers with: the display it
// streams and the lease it grants or holds back.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::test {

// The host's one 1080p display.
inline platform::Json displaySource() {
  return {{"id", "default"}, {"generation", std::string(32, 'd')}, {"name", "Display"}, {"x", 0}, {"y", 0},
          {"width", 1920},   {"height", 1080}, {"dpi", 96}, {"rotation", 0}};
}

// The source as the session keeps it: its wire line without the newline.
inline std::string sourceText(const platform::Json& source) {
  std::string text = core::ZYLLocalWire::line(source, 1 << 20);
  text.pop_back();
  return text;
}

struct LeaseFields {
  std::string_view status;
  std::string hostId;
  std::string clientRequestId;
  platform::Json source;
  // A granted lease names its session, generation and transport token.
  bool granted = false;
  std::string transportToken = "77";
  std::int64_t expiresInMs = 0;
  bool video = false;
  bool audio = false;
  bool input = false;
};

inline platform::Json leaseDocument(const LeaseFields& fields) {
  return {{"product", "ZYL Stream Host"},
          {"protocolVersion", 3},
          {"desktopVersion", 3},
          {"status", fields.status},
          {"hostId", fields.hostId},
          {"clientRequestId", fields.clientRequestId},
          {"requestId", std::string(32, '1')},
          {"sessionId", fields.granted ? std::string(32, '2') : ""},
          {"authorizationGeneration", fields.granted ? std::string(32, '3') : ""},
          {"transportToken", fields.granted ? fields.transportToken : "0"},
          {"enginePort", 48300},
          {"expiresInMs", fields.expiresInMs},
          {"grantedScopes", {{"video", fields.video}, {"audio", fields.audio}, {"input", fields.input}}},
          {"source", fields.source}};
}

}  // namespace zyl::test
