#pragma once
// The client's texts. Each text is written as an English and Indonesian
// pair and resolved when it is asked for, by the language rule of
// ZYLLanguagePreference (one read of the stored preference per call). No
// state, nothing cached: every member may be called from any thread and a
// new language choice applies to the next call.
#include <cstdint>
#include <string>
#include <string_view>

#include "stream-ui/presentation/settings_enumerations.hpp"

namespace zyl::ui {

struct ZYLCopy {
  ZYLCopy() = delete;

  // One of the two texts, unchanged: never combined, trimmed or formatted.
  static std::string text(std::string_view english, std::string_view indonesian);
  // True exactly when text() would give the Indonesian text.
  static bool indonesian();

  // Shared entries of the settings screens and the presentation record.
  static std::string settings();
  static std::string settingsInfo();
  static std::string save();
  static std::string thisDevice();
  static std::string requireCode();
  static std::string streamingSettings();
  static std::string language();
  static std::string diagnostics();
  static std::string help();
  static std::string about();

  // Shared entries of the dashboards, the television screens and the shared
  // components; player() and host() are the same in both languages.
  static std::string starting();
  static std::string ready();
  static std::string error();
  static std::string player();
  static std::string host();
  static std::string receiveStream();
  static std::string sendDirectly();
  static std::string deviceCode();
  static std::string refresh();
  static std::string cancel();
  static std::string stop();
  static std::string networkUnavailable();
  static std::string trustedDevices();
  static std::string connectFromHost();
  static std::string activeDevices();
  static std::string receivers();
  static std::string shareScreen();
  static std::string playVideo();
  static std::string searching();
  static std::string availableToTV();
  static std::string fullScreenUnavailable();
  static std::string fullScreenRequiresIOS27();
  static std::string noDevices();
  static std::string pairingHint();
  static std::string pairingTitle();
  static std::string connect();

  // Labels of the settings enumerations; the English label is the raw
  // value. audioChannels() never reads the language.
  static std::string scrollStick(ZYLScrollStick stick);
  static std::string audioChannels(ZYLAudioChannels channels);
  static std::string cameraLens(ZYLCameraLens lens);
  static std::string cameraProfile(ZYLCameraProfile profile);
  static std::string hostAudioRoute(ZYLHostAudioRoute route);
  static std::string framePacing(ZYLFramePacing pacing);

  // A stream request that no verified profile satisfies within `megabits`
  // per second: plain decimal digits, a minus sign when negative.
  static std::string bitrateLimit(std::int64_t megabits);
  // Translates "Not available on this device"; any other reason is returned
  // unchanged in both languages.
  static std::string unavailableReason(std::string_view reason);
};

}  // namespace zyl::ui
