#pragma once
// What the host can capture and the capture itself: the displays, windows
// and running applications on screen, and a stream that delivers pictures
// of a display, a window, an application's windows or a part of a display,
// scaled and converted as configured, with the system audio and the
// microphone beside them. The X11 source (x11_screen_source.hpp) captures a
// real X display; tests script a synthetic one (synthetic_screen_source.hpp).
//
// Sources are thread-safe. A stream is configured, started, updated and
// stopped from one thread at a time; it delivers samples on a thread of its
// own, one at a time, never inside those calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_system.hpp"
#include "platform/domain_error.hpp"
#include "platform/media_time.hpp"
#include "platform/pixel_buffer.hpp"

namespace zyl::platform {

// In points of the virtual screen (the X11 source: pixels).
struct CaptureRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  friend bool operator==(const CaptureRect&, const CaptureRect&) = default;
};

struct CaptureDisplay {
  std::uint32_t displayID = 0;
  // Pixels.
  int width = 0;
  int height = 0;
  // Where the display lies on the virtual screen.
  CaptureRect bounds;
};

struct CaptureApplication {
  // The application's identifier (on X11 the class of its windows).
  std::string bundleIdentifier;
  std::string applicationName;
  std::int64_t processID = 0;

  friend bool operator==(const CaptureApplication&, const CaptureApplication&) = default;
};

struct CaptureWindow {
  std::uint32_t windowID = 0;
  CaptureRect frame;
  std::optional<std::string> title;
  bool onScreen = false;
  std::optional<CaptureApplication> owningApplication;
};

struct ShareableContent {
  std::vector<CaptureDisplay> displays;
  // Front to back.
  std::vector<CaptureWindow> windows;
  std::vector<CaptureApplication> applications;
  // The main display, when the source knows one.
  std::optional<std::uint32_t> mainDisplayID;
};

// What a stream captures.
struct CaptureFilter {
  enum class Kind { display, window, application };
  Kind kind = Kind::display;
  std::uint32_t displayID = 0;
  std::uint32_t windowID = 0;
  std::string applicationBundleID;
};

struct CaptureConfiguration {
  int width = 1920;
  int height = 1080;
  FourCC pixelFormat = kPixelFormatBGRA;
  MediaTime minimumFrameInterval{1, 60};
  // Pictures the consumer may hold at once; further frames are skipped.
  int queueDepth = 6;
  bool showsCursor = true;
  // Scale the source into width × height (else it is placed at 1:1).
  bool scalesToFit = true;
  // Keep the source's aspect ratio (black bars), else stretch.
  bool preservesAspectRatio = true;
  // Display filters: the part of the display to capture.
  std::optional<CaptureRect> sourceRect;
  bool capturesAudio = false;
  bool excludesCurrentProcessAudio = true;
  int sampleRate = 48'000;
  int channelCount = 2;
  bool captureMicrophone = false;
  std::optional<std::string> microphoneCaptureDeviceID;
};

enum class CaptureOutputType { screen, audio, microphone };

class CaptureStream {
 public:
  // A picture (empty when the sample carries none) and its time.
  using ScreenHandler = std::function<void(const PixelBuffer&, MediaTime)>;
  using AudioHandler = std::function<void(const PcmBlock&)>;
  // The stream stopped by itself; called once.
  using StopHandler = std::function<void(const DomainError&)>;

  virtual ~CaptureStream() = default;
  virtual void setScreenHandler(ScreenHandler handler) = 0;
  // `type` is audio or microphone. Throws DomainFailure when the source
  // cannot deliver that type.
  virtual void addAudioOutput(CaptureOutputType type, AudioHandler handler) = 0;
  virtual void setStopHandler(StopHandler handler) = 0;
  // Throws DomainFailure.
  virtual void start() = 0;
  virtual void updateConfiguration(const CaptureConfiguration& configuration) = 0;
  // Ends delivery; a sample being delivered finishes first unless stop()
  // is called from the delivery thread. Throws DomainFailure.
  virtual void stop() = 0;
  // Whether the consumer would take a picture now (it would at first).
  // While it would not, the stream grabs nothing: a picture nobody takes
  // only costs its grab and conversion, and a grab kept until the consumer
  // is ready would be old by then. Once it would again, the next grab comes
  // at once if its interval has passed. Any thread; a stream that cannot
  // hold its grabs back ignores it.
  virtual void setConsumerReady(bool ready) { (void)ready; }
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // Whether this process may capture the screen at all.
  virtual bool permitted() = 0;
  // Displays, windows (on-screen ones only when asked) and applications.
  // Throws DomainFailure.
  virtual ShareableContent shareableContent(bool onScreenWindowsOnly) = 0;
  // Throws DomainFailure.
  virtual std::unique_ptr<CaptureStream> makeStream(const CaptureFilter& filter,
                                                    const CaptureConfiguration& configuration) = 0;
};

}  // namespace zyl::platform
