#pragma once
// The displays of this computer as one global pixel space: which exist,
// where each lies, its physical size, rotation and current mode, and a way
// to learn about reconfigurations; the modes a display offers and a way to
// switch it to one of them.
//
// The system service reads the X server of $DISPLAY through RandR: a
// display is a RandR output (its id the output's XID), active while it is
// connected and driven by a CRTC, with the CRTC's position and size as its
// bounds. It keeps one connection, opened on first use and opened again
// after the server went away; every method may be called from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zyl::platform {

struct DisplayBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool empty() const { return !(width > 0 && height > 0); }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  friend bool operator==(const DisplayBounds&, const DisplayBounds&) = default;
};

struct DisplayMode {
  std::uint32_t id = 0;  // RandR mode XID
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double refreshRate = 0;  // Hz: dot clock / (horizontal × vertical total); 0 without timings
  bool usableForDesktop = true;  // false for interlaced and double-scan modes
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

struct DisplayDescription {
  std::uint32_t id = 0;
  std::string name;
  bool active = false;
  DisplayBounds bounds;        // empty when inactive
  std::uint32_t pixelsWide = 0;  // as shown, rotation applied
  std::uint32_t pixelsHigh = 0;
  double widthMillimetres = 0;  // 0 when unknown
  double heightMillimetres = 0;
  double rotation = 0;  // degrees: 0, 90, 180, 270
  std::optional<DisplayMode> mode;  // the current mode of an active display
  friend bool operator==(const DisplayDescription&, const DisplayDescription&) = default;
};

// Ends watching when destroyed (never destroy it from inside its callback).
class DisplayWatch {
 public:
  virtual ~DisplayWatch() = default;
};

class DisplayService {
 public:
  virtual ~DisplayService() = default;
  // Every output, connected or not, in the server's order.
  virtual std::vector<DisplayDescription> displays() = 0;
  // One display; nothing when no such output exists (or no server answers).
  virtual std::optional<DisplayDescription> display(std::uint32_t id) = 0;
  // The primary display, else the first active one; nothing without any.
  virtual std::optional<std::uint32_t> mainDisplay() = 0;
  // Calls `changed` after every completed reconfiguration (possibly more
  // than once for one change), on a thread of the watch. Nothing when
  // changes cannot be watched at all.
  virtual std::unique_ptr<DisplayWatch> watch(std::function<void()> changed) = 0;

  // Every mode the display's output offers, in the server's order; nothing
  // when no such output exists or the server cannot be read.
  virtual std::optional<std::vector<DisplayMode>> modes(std::uint32_t display) = 0;
  // Drives the active display with one of its modes, keeping its position,
  // rotation and the outputs it shares a CRTC with; the screen grows first
  // when the mode would not fit in it. kModeSwitched, or the server's RandR
  // status (1 invalid configuration time, 2 invalid time, 3 failed);
  // kModeSwitchFailed too for a display that is not active, a mode it does
  // not offer, or no server.
  static constexpr int kModeSwitched = 0;
  static constexpr int kModeSwitchFailed = 3;
  virtual int setMode(std::uint32_t display, std::uint32_t mode) = 0;
};

// The X server of $DISPLAY, shared by the whole process.
std::shared_ptr<DisplayService> systemDisplayService();
// The X server of the given display name (":5"), for the caller alone.
std::shared_ptr<DisplayService> xrandrDisplayService(std::string displayName);

}  // namespace zyl::platform
