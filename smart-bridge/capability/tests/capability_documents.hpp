/*
 * Builds the sample parts that the document tests assemble, in a normal and a sign-in form.
 * parts() uses one host, one source generation and one desktop binding throughout, because the
 * document check refuses parts that disagree on them. Each call returns new values, so a test can
 * edit its own.
 */
#pragma once
// A host's parts of a capability document for tests: valid for host
// "host-7" as they are, in the normal or the sign-in form.
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/capability/capability_stamp.hpp"

namespace zyl::internet::capability::test {

inline const std::string kHost = "host-7";
// Has to be 32 lower-case hex digits, or stamp() throws while the parts are being built.
inline const std::string kGeneration = "0123456789abcdef0123456789abcdef";

inline platform::Json part(platform::Json fields) {
  platform::Json value{{"product", "ZYL Stream Host"},
                       {"hostId", kHost},
                       {"status", "ok"},
                       {"protocolVersion", 3},
                       {"desktopVersion", 3}};
  // update() overwrites, so a field given by the caller wins over the common one.
  value.update(fields);
  return value;
}

struct Parts {
  platform::Json desktop;
  platform::Json media;
  platform::Json evidence;
  platform::Json extensions;
  platform::Json stamp;
};

inline Parts parts(bool sign_in) {
  const platform::Json source{{"id", "default"}, {"generation", kGeneration}, {"name", "Display 1"},
                              {"x", 0},          {"y", 0},                    {"width", 1920},
                              {"height", 1080},  {"dpi", 96},                 {"rotation", 0}};
  // The evidence does not go through part(): it has a header of its own, with capabilityVersion 1.
  // The sign-in form turns off adaptive fps, gamepads and audio and reports a locked desktop.
  return Parts{
      part({{"sources", platform::Json::array({source})}}),
      part({{"streamEngine", "smart"}, {"rtpCodecMask", 266}, {"adaptiveFps", !sign_in}, {"uncapped", false},
            {"maxFps", 60}}),
      platform::Json{{"capabilityVersion", 1},
                     {"hostId", kHost},
                     {"desktop", {{"state", sign_in ? "locked" : "ready"}, {"binding", "desktop-binding-1"}}},
                     {"mediaProfiles", platform::Json::array()}},
      part({{"gamepadAvailable", !sign_in},
            {"availableScopes", {{"video", true}, {"audio", !sign_in}, {"input", true}}}}),
      stamp(kGeneration, "desktop-binding-1", "inventory v4", 42, R"({"encoder":"qsv"})"),
  };
}

}  // namespace zyl::internet::capability::test
