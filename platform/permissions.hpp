#pragma once
// What the host may do on this machine, as the window's indicators show it:
// capture the screen, inject input, record a microphone. Answers come at
// once from the last check; a check never runs on the caller's thread.
// The system's own lives in platform/capture (system_permissions.hpp);
// tests use their own.
namespace zyl::platform {

class Permissions {
 public:
  virtual ~Permissions() = default;
  // The screen can be captured (the X display opens).
  virtual bool screenCapturePreflight() = 0;
  // Input can be injected (the display has XTEST).
  virtual bool accessibilityTrusted() = 0;
  // A microphone can be recorded (the audio server lists a source).
  virtual bool microphoneAuthorized() = 0;
  // Asks the user to let this process inject input. Linux has no such
  // prompt: XTEST is the display's to grant, so by default nothing happens.
  virtual void promptAccessibility() {}
};

}  // namespace zyl::platform
